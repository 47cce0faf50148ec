#pragma once

#include <cstdint>

namespace larkspur {

struct RunInputs;

/// The report file, in the current directory.
inline constexpr const char* kReportFileName = "LARKSPUR.RPT";
/// The version text of the banner and the report header.
inline constexpr const char* kVersionText = "Version MT-1.10";

/// Formats into the report file (UTF-8, control bytes but the line feed as glyphs) when the
/// report is on and open; does nothing otherwise.
void ReportPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Writes MessageBuffer to the report (when on), then shows it in colour.
/// Returns 1 after ESC at the page prompt, else 0.
int MirrorMessage(int colour);

/// Formats into MessageBuffer (cut to its size), then does MirrorMessage.
int MirrorPrintf(int colour, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// Creates (or with appendReport appends to) the report file and writes its header and the
/// settings block. Ends the run with Terminate(1) when the file can not be opened.
void OpenReport(const RunInputs& inputs);

/// Shows the closing notes of a listing, mirrored to the report; ESC ends with Terminate(1).
void ShowClosingNotes();

/// Finishes the report: the end line and the screen note, or the interruption note.
/// ESC at a page prompt ends with Terminate(1).
void EndReport(std::int16_t appendReport);

/// Closes the report stream; nothing when none is open.
void CloseReport();

}  // namespace larkspur
