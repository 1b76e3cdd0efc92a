// The view's size at the host's content scale and under the user's resizing, through the
// built bundle; no window is needed for what the host is told.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "bundle_fixture.h"
#include "host/plug_frame.h"

namespace orvel {
namespace {

using namespace vst3;

struct Size {
    int width, height;
    friend bool operator==(const Size&, const Size&) = default;
};

std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }

class EditorScale : public testing::Test {
protected:
    void SetUp() override {
#if !defined(_WIN32)
        // No zoom of the user's: a configuration folder that does not exist; and no desktop
        // scale (the X server's or GTK's) where the host sends none.
        setenv("XDG_CONFIG_HOME", "/nonexistent-orvel-config", 1);
        unsetenv("DISPLAY");
        unsetenv("GDK_SCALE");
#endif
        plugin = Make();
        view = IPtr<IPlugView>::adopt(plugin->controller()->createView("editor"));
        ASSERT_TRUE(view);
        scale = queryAs<IPlugViewContentScaleSupport>(view.get());
        ASSERT_TRUE(scale) << "the view answers IPlugViewContentScaleSupport";
    }
    virtual std::unique_ptr<host::Plugin> Make() { return test::MakeInstance(); }
    Size Current() {
        ViewRect r{};
        EXPECT_EQ(view->getSize(&r), kResultOk);
        return {r.getWidth(), r.getHeight()};
    }
    Size Constrained(int width, int height) {
        ViewRect r{10, 20, 10 + width, 20 + height};
        EXPECT_EQ(view->checkSizeConstraint(&r), kResultTrue);
        EXPECT_EQ(r.left, 10);
        EXPECT_EQ(r.top, 20);
        return {r.getWidth(), r.getHeight()};
    }

    std::unique_ptr<host::Plugin> plugin;
    IPtr<IPlugView> view;
    IPtr<IPlugViewContentScaleSupport> scale;
};

TEST_F(EditorScale, TheHostsFactorSizesTheViewBeforeItIsAttached) {
    const struct {
        float factor;
        Size size;
    } cases[] = {{1.0f, {560, 588}}, {1.25f, {700, 735}}, {1.5f, {840, 882}}, {2.0f, {1120, 1176}}, {1.0f, {560, 588}}};
    for (const auto& c : cases) {
        EXPECT_EQ(scale->setContentScaleFactor(c.factor), kResultTrue) << c.factor;
        EXPECT_EQ(Current(), c.size) << c.factor;
    }
}

TEST_F(EditorScale, FactorsOutsideOneToFourAreRefusedAndChangeNothing) {
    ASSERT_EQ(scale->setContentScaleFactor(1.5f), kResultTrue);
    for (float bad :
         {0.f, -1.f, 0.5f, 4.5f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        EXPECT_EQ(scale->setContentScaleFactor(bad), kResultFalse) << bad;
        EXPECT_EQ(Current(), (Size{840, 882})) << bad;
    }
}

TEST_F(EditorScale, UserResizingKeepsTheProportionsWithinItsRange) {
    EXPECT_EQ(view->canResize(), kResultTrue);
    ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultTrue);
    // The largest 560:588 inside the proposal, between 75 % and 300 % of the host's factor.
    EXPECT_EQ(Constrained(800, 800), (Size{762, 800}));
    EXPECT_EQ(Constrained(1120, 2000), (Size{1120, 1176}));
    EXPECT_EQ(Constrained(100, 100), (Size{420, 441}));
    EXPECT_EQ(Constrained(9000, 9000), (Size{1680, 1764}));
    EXPECT_EQ(Constrained(0, -5), (Size{420, 441}));
    ASSERT_EQ(scale->setContentScaleFactor(2.0f), kResultTrue);
    EXPECT_EQ(Constrained(100, 100), (Size{840, 882}));

    // What the constraint gives is taken by onSize and answered by getSize afterwards.
    ViewRect r{0, 0, 762, 800};
    EXPECT_EQ(view->onSize(&r), kResultOk);
    EXPECT_EQ(Current(), (Size{762, 800}));
    // A size out of proportion that skipped the constraint is taken as the window's size:
    // the editor is drawn in it at the largest size of its proportion, never stretched.
    ViewRect stretched{0, 0, 1000, 400};
    EXPECT_EQ(view->onSize(&stretched), kResultOk);
    EXPECT_EQ(Current(), (Size{1000, 400}));
    // One too small for any drawable size is refused.
    ViewRect tiny{0, 0, 1000, 100};
    EXPECT_EQ(view->onSize(&tiny), kResultFalse);
    EXPECT_EQ(Current(), (Size{1000, 400}));
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
}

// The Pro class's editor is the extended form: the same width, a taller canvas.
class ProEditorScale : public EditorScale {
protected:
    std::unique_ptr<host::Plugin> Make() override { return test::MakeProInstance(); }
};

TEST_F(ProEditorScale, TheExtendedFormScalesAndResizesLikeTheNarrowOne) {
    const struct {
        float factor;
        Size size;
    } cases[] = {{1.0f, {560, 866}}, {1.5f, {840, 1299}}, {2.0f, {1120, 1732}}};
    for (const auto& c : cases) {
        EXPECT_EQ(scale->setContentScaleFactor(c.factor), kResultTrue) << c.factor;
        EXPECT_EQ(Current(), c.size) << c.factor;
    }
    ASSERT_EQ(scale->setContentScaleFactor(1.0f), kResultTrue);
    EXPECT_EQ(Constrained(800, 800), (Size{517, 800}));
    EXPECT_EQ(Constrained(9000, 9000), (Size{1680, 2598}));
}

}  // namespace
}  // namespace orvel
