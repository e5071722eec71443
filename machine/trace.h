// The operation trace: one JSON object per line each time a traced operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace machine {

// 64-bit FNV-1a, the hash of screen, colour table and text memory in the trace.
std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count);

// Each line goes to the file whole as it is written, so that a run killed at any point
// leaves whole lines only.
bool trace_open(const std::string& path);
// False when any line could not be written or the file not closed: the trace is not whole.
bool trace_close();
// The errno of the open or the first write or close that failed, for the message; 0 for none.
int trace_error();
bool tracing();

void trace(std::string_view op);
void trace(std::string_view op, std::string_view arg);
void trace(std::string_view op, long arg);
// The last line: the exit code, and the signal that ended the run when one did.
void trace_exit(int code, const char* signal = nullptr);

}  // namespace machine
