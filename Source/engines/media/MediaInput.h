// The media probe's opened input, for the probe itself and its tests (callers use MediaProbe.h):
// the file opened under the probe's whitelists, limits and interrupt, with its stream information
// read. No picture is ever decoded on the way: video and subtitle decoders are never opened, so
// the frame size a file declares never sizes a buffer.
#pragma once

#include <chrono>
#include <functional>
#include <string>

struct AVFormatContext;

// Opens the file, reads its stream information and hands the input to inspect before closing it.
// False (inspect not called) when the file cannot be opened or read, or when the time limit
// passes or the run state stops or exits first.
bool InspectMediaInput(const std::string& path, std::chrono::milliseconds timeLimit,
                       const std::function<void(const AVFormatContext& input)>& inspect);
