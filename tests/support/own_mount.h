// SPDX-License-Identifier: MIT
// Real mounts for a test: a directory bind-mounted onto itself read-only, or a tmpfs,
// in a child process with a mount namespace of its own, so that nothing of it outlives
// the child or is seen by any other process.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace quaylot::testing {

// Runs `body` in a child process that sees `dir` (and everything under it) on a
// read-only mount, and gives back the text body returned (or a text saying that the
// child died). nullopt, with `why`, when
// this machine cannot make such a mount (not root, no mount namespaces): the caller
// skips.
std::optional<std::string> InReadOnlyMount(const std::string& dir, const std::function<std::string()>& body,
                                           std::string& why);
// The same with a new, empty tmpfs mounted on `dir` (read and write).
std::optional<std::string> InTmpfsMount(const std::string& dir, const std::function<std::string()>& body,
                                        std::string& why);

}  // namespace quaylot::testing
