#pragma once

#include <filesystem>
#include <vector>

namespace harvest {

// The temporary files in which a file is written before it replaces its target
// (ReplacingFile): ".{target's name}.{process id}.part{N}" beside the target. The process
// keeps a list of those it is writing, so that its end can remove them, and the process id
// in the name tells a later run which ones no writer will finish.

// A new temporary name for `target`, listed as being written; the caller creates the file.
std::filesystem::path begin_temporary_file(const std::filesystem::path& target);
// Its file has been renamed into place or removed: it is off the list.
void end_temporary_file(const std::filesystem::path& temporary);

// Removes every temporary file of this process that is being written, from any thread, just
// before the process ends. A writer part-way through finds its file gone and cannot rename
// it into place, so no half file is left under any name. Answers the files removed.
std::vector<std::filesystem::path> remove_temporary_files_being_written();

// Removes from `folder`, and from the folders in it (the accounts' folders), the temporary
// files named for "ewaybill_*" and "run_summary.csv" targets whose process has ended (a run
// that was killed); other files, those of a running process, and anything reached through a
// symbolic link stay. Answers the files removed.
std::vector<std::filesystem::path> remove_stale_temporary_files(
    const std::filesystem::path& folder);

}  // namespace harvest
