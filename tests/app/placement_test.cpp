/*
 * Tests the window-placement helpers: mapping a window name to its numeric placement id, clamping
 * a stored rectangle onto the desktop, and keeping placements as semicolon-separated entries in a
 * string list keyed by that id.
 */
#include "app/placement.h"

#include <gtest/gtest.h>

using namespace qv::app;

// Matching ignores case, as FRMSCHACH1 shows. Numbered copies get ids of their own, with
// frmSchachProbe_4 giving 1004 and frmSchach1_3 giving 2003, while an unknown name or a
// non-numeric suffix gives 0.
TEST(FormPlacementId, NamesAndNumberedWindows)
{
    const std::pair<const char*, int> rows[] = {
        {"Form1", 1},        {"FRMSCHACH1", 2},          {"frmSchachProbe", 3},
        {"frmMail", 13},     {"frmMail2", 14},           {"frmOpen", 15},
        {"frmAnfList", 16},  {"frmSchachProbe_4", 1004}, {"frmSchach1_3", 2003},
        {"frmUnbekannt", 0}, {"frmSchach1_x", 0},
    };
    for (const auto& [name, id] : rows)
        EXPECT_EQ(FormPlacementId(QLatin1String(name)), id) << name;
}

TEST(Placement, ClampingRules)
{
    const QSize desk(1280, 1024);
    struct Row {
        const char* name;
        QRect stored;
        QRect expected;
    };
    // On a 1280x1024 desktop: width 3 is raised to 10, x -50 to 0, x 1200 with width 300 to
    // 1280-300 = 980, and y 1000 with height 200 to 1024-200 = 824.
    const Row rows[] = {
        {"inside", {10, 20, 300, 200}, {10, 20, 300, 200}},
        {"width 3 becomes 10", {10, 20, 3, 200}, {10, 20, 10, 200}},
        {"left -50 becomes 0", {-50, 20, 300, 200}, {0, 20, 300, 200}},
        {"past the right edge", {1200, 0, 300, 200}, {980, 0, 300, 200}},
        {"past the bottom", {0, 1000, 300, 200}, {0, 824, 300, 200}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ClampPlacement(r.stored, desk), r.expected) << r.name;
}

TEST(Placement, ListIsKeyedByTheFirstField)
{
    QStringList list{QStringLiteral("1;0;0;100;100;0;"), QStringLiteral("2;5;5;50;50;1;")};
    // Storing id 2 rewrites its entry in place at index 1, with maximized written as 0. Id 15 is
    // new and appended, giving three entries.
    StorePlacement(list, Placement{2, QRect(7, 8, 90, 80), false});
    StorePlacement(list, Placement{15, QRect(1, 2, 3, 4), true});
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[1], QStringLiteral("2;7;8;90;80;0;"));
    const auto p = FindPlacement(list, 15);
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->maximized);
    EXPECT_EQ(p->rect, QRect(1, 2, 3, 4));
    // An id with no entry gives nullopt.
    EXPECT_FALSE(FindPlacement(list, 3).has_value());
}
