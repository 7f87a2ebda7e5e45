#pragma once

#include <optional>
#include <string>

namespace quaddle {

// How long the recording in a WAV or MP3 file plays, in seconds, for an estimate of the time a
// batch has left; nothing when the file is neither or cannot be read. Told by the file's first
// bytes, not its name. A WAV is measured by its format and data chunks (a data chunk cut short
// counts as far as the file goes); an MP3 by its Info frame's counts where they fit the file,
// else by walking its frames. Never blocks: only a regular file is read.
std::optional<double> AudioSeconds(const std::string& path);

}  // namespace quaddle
