// The main of the in-process window tests.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // test discovery runs without a display
    }
    // One toolkit instance for every test, so no post outlives its receiver.
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
