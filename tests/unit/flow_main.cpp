#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // test discovery runs without a display
    }
    // One toolkit instance for every test; each test runs its posts before it ends.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
