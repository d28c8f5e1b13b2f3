#pragma once

// For the pdf module's tests only: the qpdf command line run inside the test process, an
// independent reader of the files the module writes. In the process it runs the same on
// every platform, also under wine where no qpdf program is installed.

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <qpdf/QPDFJob.hh>
#include <qpdf/Pl_OStream.hh>
#include <qpdf/QPDFLogger.hh>

namespace pdf::testing {

struct ToolRun {
  int exitCode = -1;
  std::string out;  ///< standard output and standard error, in that order
};

/// Runs `qpdf` with `args` (without the program name).
inline ToolRun RunQpdf(const std::vector<std::string>& args) {
  std::vector<const char*> argv = {"qpdf"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  std::ostringstream out, err;
  ToolRun run;
  try {
    QPDFJob job;
    auto logger = QPDFLogger::create();
    logger->setOutputStreams(&out, &err);
    // Inspection output such as --json goes to the "save" channel, not to "info".
    logger->setSave(std::make_shared<Pl_OStream>("qpdf output", out), false);
    job.setLogger(logger);
    job.initializeFromArgv(argv.data());
    job.run();
    run.exitCode = job.getExitCode();
  } catch (const std::exception& e) {
    err << e.what();
    run.exitCode = 2;
  }
  run.out = out.str() + err.str();
  return run;
}

/// What `qpdf --check` says of a file; empty when it found nothing to complain about.
inline std::string QpdfCheck(const std::string& path) {
  ToolRun run = RunQpdf({"--check", path});
  if (run.exitCode == 0 && run.out.find("No syntax or stream encoding errors") != std::string::npos &&
      run.out.find("WARNING") == std::string::npos) {
    return "";
  }
  return run.out;
}

}  // namespace pdf::testing
