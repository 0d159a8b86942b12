/*
 * Checks how the painting path is chosen from the machine's GL and how that choice reaches the
 * environment and the log. StatedGl supplies the GL facts and PaintingVariable controls the
 * environment variable, so no result depends on the real graphics hardware. choose_painting is
 * tested on its own first, then set_up_page_painting with the variable unset and with it already
 * set.
 */
#include "platform/page_painting.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/log_tail.hpp"

namespace pelmora::platform {
namespace {

// A machine's GL as a test states it; counts the questions about the renderer.
class StatedGl final : public GlRenderer {
 public:
  StatedGl(bool device, std::optional<std::string> renderer) : device_(device), renderer_(std::move(renderer)) {}
  bool has_dri_device() const override { return device_; }
  // The count changes inside a const override, which is why asked_ is mutable.
  std::optional<std::string> name() const override {
    ++asked_;
    return renderer_;
  }
  int asked() const { return asked_; }

 private:
  bool device_;
  std::optional<std::string> renderer_;
  mutable int asked_ = 0;
};

// The painting variable as the test sets it, put back afterwards.
class PaintingVariable {
 public:
  // A null value removes the variable, which is a different state from setting it to an empty
  // string.
  explicit PaintingVariable(const char* value) {
    // The old value is copied into a string because the setenv or unsetenv below may invalidate
    // the pointer getenv returned. When old_ stays empty the variable did not exist, and the
    // destructor removes it again.
    if (const char* old = std::getenv(kCpuPaintingVariable)) old_ = old;
    if (value)
      ::setenv(kCpuPaintingVariable, value, 1);
    else
      ::unsetenv(kCpuPaintingVariable);
  }
  ~PaintingVariable() {
    if (old_)
      ::setenv(kCpuPaintingVariable, old_->c_str(), 1);
    else
      ::unsetenv(kCpuPaintingVariable);
  }
  static std::optional<std::string> now() {
    const char* value = std::getenv(kCpuPaintingVariable);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }

 private:
  std::optional<std::string> old_;
};

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(PagePainting, SoftwareRenderersPaintOnTheProcessorAndHardwareKeepsTheGraphicsCard) {
  // The names are chosen to catch loose matching. The AMD row mentions LLVM 15.0.6 and must still
  // give Gpu, so LLVM alone cannot mark a software renderer, while the zink row must give Cpu
  // because llvmpipe sits inside its parentheses. A device whose renderer has no name also falls
  // back to Cpu.
  const struct {
    bool device;
    std::optional<std::string> renderer;
    Painting expected;
  } cases[] = {
      {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Painting::Cpu},  // no device: not even asked
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", Painting::Cpu},
      {true, "softpipe", Painting::Cpu},
      {true, "Software Rasterizer", Painting::Cpu},
      {true, "driver swrast", Painting::Cpu},
      {true, "driver kms_swrast", Painting::Cpu},
      {true, "zink (llvmpipe (LLVM 15.0.6, 256 bits))", Painting::Cpu},
      {true, std::nullopt, Painting::Cpu},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Painting::Gpu},
      {true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", Painting::Gpu},
      {true, "NVIDIA GeForce RTX 3060/PCIe/SSE2", Painting::Gpu},
      {true, "driver iris", Painting::Gpu},
      {true, "driver radeonsi", Painting::Gpu},
  };
  for (const auto& c : cases) {
    StatedGl gl(c.device, c.renderer);
    PaintingChoice choice = choose_painting(gl);
    EXPECT_EQ(choice.painting, c.expected) << c.renderer.value_or("(none)") << " " << choice.why;
    // Each case has a fresh StatedGl, so the count starts at zero: one question with a device,
    // none without.
    EXPECT_EQ(gl.asked(), c.device ? 1 : 0);
  }
}

TEST(PagePainting, ASoftwareRendererExportsProcessorPaintingAndLogsItOnce) {
  testing::LogTail log;
  // A value inherited from the shell running the tests would be taken as the user's choice and the
  // renderer never consulted, so it is cleared first.
  PaintingVariable unset(nullptr);
  StatedGl gl(true, "llvmpipe (LLVM 15.0.6, 256 bits)");
  EXPECT_EQ(set_up_page_painting(gl), Painting::Cpu);
  EXPECT_EQ(PaintingVariable::now(), "1");
  const std::string text = log.text();
  // Counting the shared prefix also catches a second line with different wording, which the
  // full-line search below would miss.
  EXPECT_EQ(count_of(text, " INFO page painting: "), 1u) << text;
  EXPECT_NE(text.find(" INFO page painting: processor (software GL renderer llvmpipe (LLVM 15.0.6, 256 bits))\n"),
            std::string::npos)
      << text;
}

TEST(PagePainting, HardwareLeavesTheWebViewItsGraphicsCardPath) {
  testing::LogTail log;
  PaintingVariable unset(nullptr);
  StatedGl gl(true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)");
  EXPECT_EQ(set_up_page_painting(gl), Painting::Gpu);
  // The hardware case exports nothing, not even "0".
  EXPECT_EQ(PaintingVariable::now(), std::nullopt);
  const std::string text = log.text();
  EXPECT_NE(text.find(" INFO page painting: graphics card (GL renderer Mesa Intel(R) UHD Graphics 620 (KBL GT2))\n"),
            std::string::npos)
      << text;
}

TEST(PagePainting, AValueTheUserSetStandsAndTheRendererIsNotAsked) {
  testing::LogTail log;
  const struct {
    const char* value;
    bool software;
    Painting expected;
  } cases[] = {{"0", true, Painting::Gpu}, {"1", false, Painting::Cpu}, {"", true, Painting::Cpu}};
  for (const auto& c : cases) {
    PaintingVariable set(c.value);
    // For "0" and "1" the renderer points the other way: "0" with llvmpipe must give Gpu, and "1"
    // with iris must give Cpu. A pass therefore shows that the variable decided.
    StatedGl gl(true, c.software ? "llvmpipe (LLVM 15.0.6, 256 bits)" : "driver iris");
    EXPECT_EQ(set_up_page_painting(gl), c.expected) << c.value;
    EXPECT_EQ(PaintingVariable::now(), c.value);
    EXPECT_EQ(gl.asked(), 0);
  }
  // Read once after the loop, so the text holds the lines of all the cases and each search below
  // picks out its own.
  const std::string text = log.text();
  EXPECT_NE(text.find(" INFO page painting: graphics card (WEBKIT_SKIA_ENABLE_CPU_RENDERING=0 as set)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" INFO page painting: processor (WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 as set)\n"), std::string::npos)
      << text;
}

}  // namespace
}  // namespace pelmora::platform
