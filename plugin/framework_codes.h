// The framework's own return codes, which every call can end with, and
// their texts as the manifest publishes them. The numbers are those of the
// public header.
#pragma once
#include <cstdint>

#include "pellorin.h"

namespace pellorin {

constexpr std::int32_t ERR_UNKNOWN_EXCEPTION = PELLORIN_ERR_UNKNOWN_EXCEPTION;
constexpr std::int32_t ERR_NO_SUCH_ALIAS = PELLORIN_ERR_NO_SUCH_ALIAS;
constexpr std::int32_t ERR_NO_SUCH_COMMAND = PELLORIN_ERR_NO_SUCH_COMMAND;
constexpr std::int32_t ERR_COM_EXCEPTION = PELLORIN_ERR_COM_EXCEPTION;
constexpr std::int32_t ERR_ASYNC_ONLY = PELLORIN_ERR_ASYNC_ONLY;
constexpr std::int32_t ERR_RESOURCE = PELLORIN_ERR_RESOURCE;

// In the order the manifest lists them.
constexpr std::int32_t kFrameworkCodes[] = {
    ERR_UNKNOWN_EXCEPTION, ERR_NO_SUCH_ALIAS, ERR_NO_SUCH_COMMAND,
    ERR_COM_EXCEPTION,     ERR_ASYNC_ONLY,    ERR_RESOURCE};

// The manifest's description of a framework code; null for other codes.
const char* FrameworkErrorText(std::int32_t code);

}  // namespace pellorin
