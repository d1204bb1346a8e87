// The groups of text rows that the language files hold; LoadStrings joins them.
#pragma once

#include <span>

#include "lang/langtables.h"

namespace kv::lang {

std::span<const TextRow> windowTexts();
std::span<const TextRow> resultTexts();
std::span<const TextRow> toolTexts();
std::span<const TextRow> messageTexts();
std::span<const TextRow> driveToolTexts();
std::span<const TextRow> dialogTexts();
std::span<const TextRow> driveTexts();

}  // namespace kv::lang
