#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "pages.h"
#include "scenario.h"

namespace portal_sim {

// The simulated portal: its pages, the session that keeps a login, and the
// /__control/ endpoints that tests read the captcha, the OTP and the expected
// rows from. Binds to 127.0.0.1 only.
class PortalServer {
  public:
    using CaptchaPainter = std::function<std::string(const std::string& text, std::uint64_t)>;

    PortalServer(Scenario scenario, CaptchaPainter painter, std::string script_dir);

    // Binds 127.0.0.1:port (0 picks a free port); answers the port, or -1.
    int bind(int port);
    // Serves until stop(); blocks.
    bool listen();
    void stop();

  private:
    enum class Stage { anonymous, otp, two_factor, logged_in };

    struct Session {
        Stage stage = Stage::anonymous;
        std::string captcha;
        bool otp_alert_pending = false;
        std::string user;
        std::string otp;    // issued at this session's login
        std::string typed;  // password, captcha and OTP of the login, for echo_login
    };

    using Form = std::map<std::string, std::string>;

    void add_routes();
    void get(const std::string& path, httplib::Server::Handler handler);
    void post(const std::string& path, httplib::Server::Handler handler);

    Session& session_for(const httplib::Request& req, httplib::Response& res);
    void new_captcha(Session& session);
    void after_authentication(Session& session, httplib::Response& res);
    void event(nlohmann::json record);
    // Waits out a scenario's delay without the mutex; stop() cuts it short.
    void delay(int ms);
    // A report page's view with what every one of them carries.
    ReportView report_view(Family family, std::string echo) const;
    // What the session typed to log in, when the scenario has pages show it back.
    std::string echo_of(const Session& session) const;

    void login_submit(const httplib::Request& req, httplib::Response& res);
    void otp_submit(const httplib::Request& req, httplib::Response& res);
    void report_get(const httplib::Request& req, httplib::Response& res);
    void report_post(const httplib::Request& req, httplib::Response& res);
    void export_report(Family family, const std::string& user, const Form& form,
                       httplib::Response& res);
    // The family, dates and user of a /__control/ query about a range; none after answering 400.
    struct RangeQuery {
        Family family;
        std::chrono::sys_days from;
        std::chrono::sys_days to;
        std::string user;
    };
    std::optional<RangeQuery> range_query(const httplib::Request& req,
                                          httplib::Response& res) const;
    void control_expected(const httplib::Request& req, httplib::Response& res);
    void control_changes(const httplib::Request& req, httplib::Response& res);

    static Form parse_form(const std::string& body);
    static void send_html(httplib::Response& res, const std::string& html);

    Scenario scenario_;
    CaptchaPainter painter_;
    std::string script_dir_;
    httplib::Server server_;
    const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

    std::mutex mutex_;
    std::map<std::string, Session> sessions_;
    std::mt19937_64 random_;
    std::string last_captcha_;
    std::string current_otp_;
    std::string last_user_;  // whose login was accepted last, so whose OTP current_otp_ is
    bool first_otp_rejected_ = false;
    std::set<std::string> users_otp_rejected_;
    std::map<std::string, int> range_alerts_given_;
    std::map<std::string, int> export_failures_given_;
    int gos_ = 0;  // Go requests answered, for end_session_after_go
    nlohmann::json requests_ = nlohmann::json::array();
    nlohmann::json events_ = nlohmann::json::array();

    std::mutex stop_mutex_;
    std::condition_variable stop_signal_;
    bool stopping_ = false;
};

}  // namespace portal_sim
