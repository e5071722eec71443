// The headless host: virtual time only, the music rendered in step, frames, WAV and video.
#pragma once

#include <memory>

#include "host/options.h"
#include "machine/host.h"

namespace host {

// Opens the run's outputs; nullptr when one of them cannot be made (already reported).
std::unique_ptr<machine::Host> make_offline_backend(const RunOptions& options);

}  // namespace host
