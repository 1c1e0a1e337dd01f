#include "buildings/building_card.h"
#include "buildings/home_overview.h"
#include "buildings/screen_fixture.h"
#include "shell/home_screen.h"

#include <gtest/gtest.h>

using namespace screens_test;

namespace {

class HomeScreenTest : public ScreenTest {};

TEST_F(HomeScreenTest, Pictures)
{
    fillSample();
    shell_test::savePagePictures(QStringLiteral("home"), QStringLiteral("home"),
                                 [this] { return new HomeScreen(*store); });
    store->deleteBuilding(QStringLiteral("b1"));
    store->deleteBuilding(QStringLiteral("b2"));
    shell_test::savePagePictures(QStringLiteral("home"), QStringLiteral("home-empty"),
                                 [this] { return new HomeScreen(*store); });
}

} // namespace
