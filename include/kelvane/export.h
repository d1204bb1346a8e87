// The one export macro: every library is built with hidden visibility and names its entry points.
#pragma once

#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#define KV_API __attribute__((visibility("default")))
