#pragma once

#include <cstdint>

namespace larkspur {

class DiskInterface;
struct RunInputs;

/// The report file, in the current directory.
inline constexpr const char* kReportFileName = "LARKSPUR.RPT";
/// The version text of the banner and the report header.
inline constexpr const char* kVersionText = "Version MT-1.10";

/// Creates (or with appendReport appends to) the report file on disk and writes its header and
/// the settings block. Ends the run with Terminate(1) when the file can not be opened, also
/// when it is a symbolic link or not a regular file.
void OpenReport(const RunInputs& inputs, DiskInterface* disk);

/// Shows the closing notes of a listing, mirrored to the report; ESC ends with Terminate(1).
void ShowClosingNotes();

/// Finishes and closes the report: the end line and the screen note, or the interruption note.
/// Returns false, after a line saying the report is incomplete, when it could not be written
/// whole; true otherwise (also without a report). ESC at a page prompt ends with Terminate(1).
bool EndReport(std::int16_t appendReport);

}  // namespace larkspur
