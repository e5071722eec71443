// The operation trace: one JSON object per line each time a traced operation returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// 64-bit FNV-1a, the hash of screen, colour table and text memory in the trace.
std::uint64_t fnv1a64(const std::uint8_t* bytes, std::size_t count);

bool trace_open(const std::string& path);
void trace_close();
bool tracing();

void trace(std::string_view op);
void trace(std::string_view op, std::string_view arg);
void trace(std::string_view op, long arg);
void trace_exit(int code);

}  // namespace platform
