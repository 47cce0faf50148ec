#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>

#include "directory/nwds_codes.h"
#include "engine/outcome_lines.h"

namespace larkspur {

struct ModifyCall;

/// The code whose "0x%x (%d)" text is the longest, for measuring the lines of codes not named.
inline constexpr NWDSCCODE kLongestCodeText = std::numeric_limits<std::int16_t>::min();

/// What a modification sent to the directory needs to report its answer, copied from the call
/// when it is sent (the walk goes on with the next objects while the answer is on its way).
struct SentChange {
  /// Builds the outcome's lines from the directory's code. With a call, the lines are about to
  /// be shown: the notes that go with them (diagnostics, hints on standard error) are written
  /// then, in order; without one the lines are only measured.
  void (*describe)(const SentChange& change, NWDSCCODE ccode, OutcomeLines& lines,
                   ModifyCall* shown) = nullptr;
  /// The codes the walk reports as outcomes of their own; for any other the run fails.
  bool (*isOutcome)(NWDSCCODE ccode) = nullptr;
  /// One code of each form the outcome's lines take, the longest such text for the rest.
  std::span<const NWDSCCODE> forms;

  const char* attributeName = nullptr;  // the call's attribute, for the whole walk
  const char* rightsList = nullptr;     // the call's rights letters, for the whole walk
  char oldRights[8] = {};   // the replaced value's rights (-x)
  bool oldCleared = false;  // the grant also removes the trustee's old value (-x)

  /// Names the change's texts: the object, as the walk named it; the grant's trustee (with its
  /// '.') or the removed value's subject; the removed value's protected attribute. They stay
  /// the call's own until Keep(); Object(), Subject() and Attribute() read them where they are.
  void Point(const char* object, const char* subjectText, const char* attributeText) {
    objectName = object;
    subject = subjectText;
    attribute = attributeText;
    kept_ = false;
  }

  /// Copies the texts into room of its own, for a change whose lines wait while the walk goes
  /// on with the next objects (the room moves with the change).
  void Keep() {
    keptObject_.assign(objectName != nullptr ? objectName : "");
    keptSubject_.assign(subject != nullptr ? subject : "");
    keptAttribute_.assign(attribute != nullptr ? attribute : "");
    kept_ = true;
  }

  const char* Object() const { return kept_ ? keptObject_.c_str() : objectName; }
  const char* Subject() const { return kept_ ? keptSubject_.c_str() : subject; }
  const char* Attribute() const { return kept_ ? keptAttribute_.c_str() : attribute; }

 private:
  const char* objectName = nullptr;
  const char* subject = nullptr;
  const char* attribute = nullptr;
  bool kept_ = false;
  std::string keptObject_;
  std::string keptSubject_;
  std::string keptAttribute_;
};

}  // namespace larkspur
