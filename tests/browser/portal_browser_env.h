#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "portal/pauser.h"
#include "webdriver/session.h"

// One loopback page server and one headless Chromium for the whole suite.
// Pages: /pages/<file> from tests/data/pages, /date/<variant> the date page with the
// scripts of that variant (ui, jquery, broken, plain), /js/ the system's jQuery and
// jQuery UI, and three page kinds under any path (for address tokens):
// /plain/... has no text, /probe/... a "Reports" text, /lowercase/... a
// "reports" text, /broken/... a page on which every XPath search fails.
class PortalBrowserEnv : public testing::Environment {
  public:
    void SetUp() override;
    void TearDown() override;

    static webdriver::Session& session();
    // The primitives' pauses sleep as they do in the program.
    static portal::Pauser& pauser();
    static std::string url(const std::string& path);
    // Navigates and checks that the page loaded.
    static void open(const std::string& path);

  private:
    httplib::Server server_;
    std::thread server_thread_;
    int port_ = 0;
    std::filesystem::path home_;
    std::unique_ptr<webdriver::Session> session_;
    portal::SleepingPauser pauser_;
    static PortalBrowserEnv* instance_;
};
