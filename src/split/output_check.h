#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "split/records.h"

namespace split {

/// Refuses, before anything is written, a plan whose outputs would replace a file the run
/// still needs: the PDF the jobs read their pages from (workers open it while other jobs
/// already put their files in place, so an output of that name would hand them the wrong
/// pages), or the split report `reportPath` ("" for none). Files are compared as files, not
/// as texts (base::SameFile). Errors: "output %q would replace the input %q it is split
/// from", "report %q would replace the output %q of this split".
base::Result<void> checkOutputsApart(const std::vector<SplitJob>& jobs, const std::string& source,
                                     const std::string& reportPath);

}  // namespace split
