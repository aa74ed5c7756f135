// The cluster-fit list kernels of two to ten colours as entries of the stateful harness, for
// the checks and for the kernels' own cases.
#pragma once

#include <string>
#include <vector>

#include "checkvec_lists.h"

namespace checkvec {

const std::vector<ListKernel>& cluster_lists();
const ListKernel* find_list(const std::string& name);

}  // namespace checkvec
