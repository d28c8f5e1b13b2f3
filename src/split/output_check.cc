/*
 * Walks the planned jobs and stops at the first output that is the same file as the input or the
 * report; it compares and writes nothing.
 */
#include "split/output_check.h"

#include "base/fs.h"
#include "base/text.h"

namespace split {

base::Result<void> checkOutputsApart(const std::vector<SplitJob>& jobs, const std::string& source,
                                     const std::string& reportPath) {
  for (const SplitJob& job : jobs) {
    // The input is tested first, so an output clashing with both is reported for the input.
    if (base::SameFile(job.OutputPath, source)) {
      return base::Fail("output " + base::Quote(job.OutputPath) + " would replace the input " +
                        base::Quote(source) + " it is split from");
    }
    if (!reportPath.empty() && base::SameFile(reportPath, job.OutputPath)) {
      return base::Fail("report " + base::Quote(reportPath) + " would replace the output " +
                        base::Quote(job.OutputPath) + " of this split");
    }
  }
  return {};
}

}  // namespace split
