// Log categories of the session and the prefixes of its multiplayer log lines.
#pragma once

#include "log/qel_log.h"

#include <cstdint>

constexpr uint32_t LOG_MARRUN_SYSTEM = 3;
// Command dispatch (message.log).
constexpr uint32_t LOG_MARRUN_MESSAGE = 0x301;
constexpr uint32_t LOG_MARRUN_GAME = 0x10000;
constexpr uint32_t LOG_MARRUN_MULTIPLAYER = 0x10004;

#define MARRUN_MP_INFO(format, ...) QEL_LOG(::LOG_MARRUN_MULTIPLAYER, "[INFO] " format, ##__VA_ARGS__)
#define MARRUN_MP_SPAM(format, ...) QEL_LOG(::LOG_MARRUN_MULTIPLAYER, "[SPAM] " format, ##__VA_ARGS__)
#define MARRUN_MP_ERROR(format, ...) QEL_LOG(::LOG_MARRUN_MULTIPLAYER, "[ERROR] " format, ##__VA_ARGS__)
#define MARRUN_MP_CRITICAL(format, ...) QEL_LOG(::LOG_MARRUN_MULTIPLAYER, "[CRITICAL] " format, ##__VA_ARGS__)
