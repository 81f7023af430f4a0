#include "plot_page.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <plplot.h>

#include "staged_files.h"
#include "stop.h"

namespace runoff {

namespace {

// PLplot draws one page at a time in a process, so one staged file serves: the
// page under way, drawn beside its final name and renamed when it is ended. A page
// left by a stop is removed with it (at the next page or at exit).
std::unique_ptr<StagedFiles>& PageUnderWay() {
  static std::unique_ptr<StagedFiles> page;
  return page;
}

}  // namespace

void BeginPngPage(const std::string& path, int width, int height) {
  const std::filesystem::path final(path);
  std::unique_ptr<StagedFiles>& page = PageUnderWay();
  page.reset();
  page = std::make_unique<StagedFiles>(final.parent_path().string(),
                                       std::vector<std::string>{final.filename().string()});
  const std::string& temporary = page->temporaries[0];
  std::FILE* probe = std::fopen(temporary.c_str(), "wb");
  if (probe == nullptr) Stop(path + " cannot be written: " + std::strerror(errno) + ".");
  std::fclose(probe);
  plsdev("pngcairo");
  plsfnam(temporary.c_str());
  plspage(0, 0, width, height, 0, 0);
  plscolbg(255, 255, 255);
  plinit();
  plscol0(kWhite, 255, 255, 255);
  plscol0(kBlack, 0, 0, 0);
  plscol0(kSimulatedBlue, 31, 94, 185);
  plscol0(kObservedRed, 200, 40, 30);
  plscol0(kRainBlue, 140, 180, 225);
  plscol0(kGridGrey, 200, 200, 200);
  plscol0(kNoDataGrey, 215, 215, 215);
  plcol0(kBlack);
  pladv(0);
}

void EndPngPage() {
  plend();
  std::unique_ptr<StagedFiles>& page = PageUnderWay();
  if (page == nullptr) return;
  page->Commit();
  page.reset();
}

#if defined(RUNOFF_ADDRESS_SANITIZER)
// PLplot loads its cairo driver through libltdl, and fontconfig keeps its font
// cache for the life of the process; neither frees them at exit. Their blocks are
// not the tools' leaks, so the leak checker of sanitizer builds leaves them out.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libltdl.so\n"
         "leak:libpango\n"
         "leak:libcairo.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libgobject-2.0.so\n";
}
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
#endif

}  // namespace runoff
