// Output files of the tool's commands: which targets are streams, the
// reasons of failed writes, folders for --out-dir, and the clean-up of
// temporary files when the tool is interrupted.
#pragma once

#include <string>

class ZelOutputFile;

namespace zelvrml::tool {

// A target that is written as it is, whatever its name: standard output, a
// FIFO or a device (links followed).
bool IsStreamTarget(const std::string& path);

// "-", or a name of the file that standard output is (/dev/stdout, a FIFO
// or a terminal that standard output also goes to).
bool WritesStandardOutput(const std::string& path);

// The reason of a failed output without a leading "<path>: ", which the
// tool's own message already names.
std::string OutputError(const ZelOutputFile& out, const std::string& path);

// mkdir -p; false with errno set when a folder cannot be made.
bool MakeDirectories(const std::string& path);

// An interrupted command removes the temporary file of the save in
// progress and then dies of the signal, as interrupted programs do. A
// signal that the caller ignores (nohup) stays ignored.
void InstallInterruptCleanup();

}  // namespace zelvrml::tool
