#pragma once
// Facilities are registered before the compiled-in context exists; they get
// their scope policy from the running application when they start.
#include <functional>
#include <memory>

#include "facilities/access_policy.h"

namespace webshell {

class ShellApp;

using PathPolicySource = std::function<std::shared_ptr<PathAccessPolicy>(ShellApp& app)>;
using UrlPolicySource = std::function<std::shared_ptr<UrlAccessPolicy>(ShellApp& app)>;

}  // namespace webshell
