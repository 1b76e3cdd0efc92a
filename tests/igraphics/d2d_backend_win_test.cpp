// What only the Direct2D back-end has: a set-up that can fail without taking the host
// down, and COM left as the host had it.
#include <gtest/gtest.h>

#include "framework/win32.h"
// windows.h must come first.
#include <objbase.h>

#include <filesystem>
#include <thread>

#include "framework/igraphics/igraphics_d2d.h"

namespace {

using namespace iplug::igraphics;

const IColor kRed(255, 220, 30, 40);

TEST(Direct2D, FailedSetUpDrawsNothingAndSaysSo) {
    // Wider than any bitmap it makes: the surface is refused, the object stays usable.
    IGraphicsD2D g(100000, 10);
    EXPECT_FALSE(g.Ready());
    EXPECT_NE(g.LastError(), 0);
    g.FillRect(kRed, IRECT(0, 0, 10, 10));
    g.DrawArc(kRed, 5, 5, 3, 0, 270, 2);
    g.DrawText(IText(12, kRed, "Arial", EAlign::Near), "Mix", IRECT(0, 0, 50, 10));
    g.PathMoveTo(0, 0);
    g.PathLineTo(5, 0);
    g.PathLineTo(5, 5);
    g.PathFill(kRed);
    EXPECT_EQ(g.Data(), nullptr);
    EXPECT_EQ(g.GetPixel(1, 1), IColor(0, 0, 0, 0));
    const auto path = std::filesystem::path(testing::TempDir()) / "never.png";
    EXPECT_FALSE(g.WritePNG(path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
    // Text is measured without a surface, so layouts still come out the same.
    EXPECT_TRUE(g.LoadFont("Arial", "Arial", false));
    EXPECT_GT(g.MeasureText(IText(12, kRed, "Arial", EAlign::Near), "Mix"), 0);
}

TEST(Direct2D, MissingFamilyIsReportedAndDrawsInAFallback) {
    IGraphicsD2D g(60, 20);
    ASSERT_TRUE(g.Ready());
    EXPECT_FALSE(g.LoadFont("Odd", "No Such Family Anywhere", false));
    const IText odd(12, kRed, "Odd", EAlign::Near);
    EXPECT_GT(g.MeasureText(odd, "Mix"), 0);
    g.DrawText(odd, "Mix", IRECT(0, 0, 60, 20));
    bool ink = false;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) ink = ink || g.GetPixel(x, y).A > 0;
    EXPECT_TRUE(ink);
}

// Whether the calling thread's COM is initialised, without changing it.
bool ComInitialised() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    return CoGetApartmentType(&type, &qualifier) == S_OK;
}

TEST(Direct2D, LeavesTheThreadsComAsItFoundIt) {
    // A host thread in the multi-threaded apartment keeps it, and the graphics draws.
    std::thread([] {
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            IGraphicsD2D g(10, 10);
            EXPECT_TRUE(g.Ready());
            g.FillRect(kRed, IRECT(0, 0, 10, 10));
            EXPECT_EQ(g.GetPixel(5, 5), kRed);
        }
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        ASSERT_EQ(CoGetApartmentType(&type, &qualifier), S_OK);
        EXPECT_EQ(type, APTTYPE_MTA);
        CoUninitialize();
    }).join();
    // A thread without COM gets it for the graphics' lifetime only.
    std::thread([] {
        EXPECT_FALSE(ComInitialised());
        {
            IGraphicsD2D g(10, 10);
            EXPECT_TRUE(g.Ready());
        }
        EXPECT_FALSE(ComInitialised());
    }).join();
}

}  // namespace
