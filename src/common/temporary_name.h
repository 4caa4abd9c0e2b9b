#pragma once

#include <string_view>

// The writer's process id when `name` is "<target>.tmp-<pid>-<tag>" (tag: letters and
// digits), with `target` equal to `only` unless that is empty; 0 otherwise.
long TemporaryOwner(std::string_view name, std::string_view only);
