#include "portal_server.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "captcha_image.h"
#include "pages.h"
#include "platform/ascii_case.h"
#include "report_data.h"
#include "row_changes.h"
#include "sim_date.h"

namespace portal_sim {

namespace {

const char* kCookieName = "ASP.NET_SessionId";
// WebForms posts a control's name with "$" between its containers, while the same control's
// element id uses "_", as in result_area_id. These must equal the field names in the report page's
// form, or a Go reads empty dates.
const char* kDateFrom = "ctl00$ContentPlaceHolder1$txtDate";
const char* kDateTo = "ctl00$ContentPlaceHolder1$txtDate1";
const char* kExportButton = "ctl00$ContentPlaceHolder1$btnExport";

// Each request is served on one pool thread from routing to logging.
thread_local std::chrono::steady_clock::time_point request_started;

// Applies to requests_ and events_ separately. Once a log is full, later records are dropped and
// the earliest ones stay.
const std::size_t kLogLimit = 5000;

// The early return for a blank string is needed because substr throws std::out_of_range when it
// starts at npos.
std::string trim(const std::string& s) {
    const auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return {};
    }
    return s.substr(begin, s.find_last_not_of(" \t\r\n") - begin + 1);
}

// Splits the header at ";" and trims each part, so "a=1; b=2" gives b the value "2". Matching on
// name plus "=" keeps a longer cookie name with the same beginning from passing. A missing cookie
// gives an empty string, which session_for treats as no session.
std::string cookie_value(const httplib::Request& req, const std::string& name) {
    std::istringstream cookies(req.get_header_value("Cookie"));
    std::string part;
    while (std::getline(cookies, part, ';')) {
        part = trim(part);
        if (part.rfind(name + "=", 0) == 0) {
            return part.substr(name.size() + 1);
        }
    }
    return {};
}

// A file that can't be opened gives an empty string, just like an empty file; serve_file answers
// both with 404.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report page keeps its last good range in the view state, as a WebForms page would.
std::string encode_view_state(Family family, const std::string& from, const std::string& to) {
    static const char* digits = "0123456789abcdef";
    const std::string plain = family_name(family) + "|" + from + "|" + to;
    std::string out = "/wEPDwUK";
    // Writes each byte as two hex digits, high half first: "|" is 0x7c and becomes "7c". The
    // unsigned type matters, since a negative char would shift to a negative index into digits.
    for (unsigned char c : plain) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// The range of a page's last good Go, as an Export post brings it back. The family travels along
// so that export_report can refuse a view state that came from another report's page.
struct ViewRange {
    Family family;
    std::chrono::sys_days from;
    std::chrono::sys_days to;
};

// Reverses encode_view_state. Two digits make one byte, so an odd length after the prefix can't
// have come from there. An empty state lacks the prefix and gives nullopt, which is how an Export
// before any Go is noticed.
std::optional<ViewRange> decode_view_state(const std::string& state) {
    const std::string prefix = "/wEPDwUK";
    if (state.rfind(prefix, 0) != 0 || (state.size() - prefix.size()) % 2 != 0) {
        return std::nullopt;
    }
    std::string plain;
    for (std::size_t i = prefix.size(); i + 1 < state.size(); i += 2) {
        plain += static_cast<char>(std::stoi(state.substr(i, 2), nullptr, 16));
    }
    const auto bar1 = plain.find('|');
    // With no bar at all, bar1 + 1 wraps round to 0 and this search finds nothing either, so both
    // results can be checked together afterwards.
    const auto bar2 = plain.find('|', bar1 + 1);
    if (bar1 == std::string::npos || bar2 == std::string::npos) {
        return std::nullopt;
    }
    const auto family = family_from_name(plain.substr(0, bar1));
    // For "X|01/02/2024|03/02/2024" the bars are at 1 and 12, so the first date starts at 2 and is
    // 12 - 1 - 1 = 10 characters long.
    const auto from = parse_sim_date(plain.substr(bar1 + 1, bar2 - bar1 - 1));
    const auto to = parse_sim_date(plain.substr(bar2 + 1));
    if (!family || !from || !to) {
        return std::nullopt;
    }
    return ViewRange{*family, *from, *to};
}

// Tells a table that is empty by rule, which is still shown and exported, from one that is empty
// because there are no records. table_for's result alone doesn't show the difference, so callers
// ask here as well.
bool header_only(const Scenario& s, Family f, std::chrono::sys_days a, std::chrono::sys_days b) {
    return std::any_of(s.header_only_ranges.begin(), s.header_only_ranges.end(),
                       [&](const RangeRule& r) { return r.matches(f, a, b); });
}

// Go, Export and /__control/expected all take their rows from here, which keeps them in agreement
// for the same range and user. A header-only rule wins over whatever rows the range would have.
ReportTable table_for(const Scenario& s, Family f, std::chrono::sys_days a, std::chrono::sys_days b,
                      const std::string& user) {
    if (header_only(s, f, a, b)) {
        return {report_header(s, f, b), {}};
    }
    return report_for_range(s, f, a, b, user);
}

// std::stoi throws when the id is missing, not a number or too large. Each of these ends as
// nullopt, like an id that belongs to no family, and the report handlers answer 404.
std::optional<Family> report_family(const httplib::Request& req) {
    try {
        return family_from_page_id(std::stoi(req.get_param_value("id")));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

PortalServer::PortalServer(Scenario scenario, CaptchaPainter painter, std::string script_dir)
    : scenario_(std::move(scenario)),
      painter_(std::move(painter)),
      script_dir_(std::move(script_dir)),
      random_(std::random_device{}()) {
    // Each connection holds a thread while kept alive, and a delayed Go or export holds its own
    // for the delay; Chrome keeps several connections open, so the default pool of 8 can starve.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // Without it a response's header and body writes wait out the peer's delayed ACK (~40 ms).
    server_.set_tcp_nodelay(true);
    // A page load and its post-backs reuse the browser's connections instead of reconnecting.
    server_.set_keep_alive_max_count(1000);
    // Returning Unhandled lets normal routing go on after the start time is noted.
    server_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        request_started = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Runs after the handler has returned and released its own lock, so taking mutex_ here can't
    // block on the same request. Of the query only the "id" parameter is kept.
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        const auto now = std::chrono::steady_clock::now();
        const auto ms = [](auto d) {
            return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
        };
        std::lock_guard lock(mutex_);
        if (requests_.size() < kLogLimit) {
            requests_.push_back({{"method", req.method},
                                 {"path", req.path},
                                 {"query", req.params.empty() ? "" : req.get_param_value("id")},
                                 {"status", res.status},
                                 {"at_ms", ms(request_started - started_)},
                                 {"took_ms", ms(now - request_started)}});
        }
    });
    add_routes();
}

// Port 0 lets the system choose a free port. The result is the port actually bound, or -1 on
// failure, so a caller that passed 0 must use the returned number.
int PortalServer::bind(int port) {
    if (port == 0) {
        return server_.bind_to_any_port("127.0.0.1");
    }
    return server_.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Blocks the calling thread until the server stops, so stop() has to come from another thread.
// bind() must have succeeded before.
bool PortalServer::listen() {
    return server_.listen_after_bind();
}

void PortalServer::stop() {
    {
        // The flag is set under the mutex that delay() waits with. Otherwise a thread that had
        // just seen stopping_ as false, but was not yet waiting, could miss the notification and
        // sleep out its full time.
        std::lock_guard lock(stop_mutex_);
        stopping_ = true;
    }
    stop_signal_.notify_all();
    server_.stop();
}

// Holds the request's thread for ms milliseconds or until stop(); once stopping_ is set it returns
// at once. Call it without mutex_, since a wait under that lock would hold up the other sessions
// and the logger too.
void PortalServer::delay(int ms) {
    if (ms <= 0) {
        return;
    }
    std::unique_lock lock(stop_mutex_);
    stop_signal_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

// The common start of a fresh report page, a Go's answer and a refused Export. Grid and view state
// are left empty; only a successful Go fills them.
ReportView PortalServer::report_view(Family family, std::string echo) const {
    ReportView view;
    view.family = family;
    view.echo = std::move(echo);
    view.update_panel = scenario_.update_panel;
    return view;
}

// Registers the path as written and, if different, in lower case: "/Login.aspx" also answers as
// "/login.aspx", but not as "/LOGIN.aspx".
void PortalServer::get(const std::string& path, httplib::Server::Handler handler) {
    server_.Get(path, handler);
    if (platform::ascii_lower(path) != path) {
        server_.Get(platform::ascii_lower(path), handler);  // IIS paths are case-insensitive
    }
}

void PortalServer::post(const std::string& path, httplib::Server::Handler handler) {
    server_.Post(path, handler);
    if (platform::ascii_lower(path) != path) {
        server_.Post(platform::ascii_lower(path), handler);
    }
}

// Splits before decoding, because a decoded value may itself contain "&" or "=": "a=1%262&b" gives
// a = "1&2" and b = "". Keys are decoded too, since browsers send the "$" in control names as
// "%24". A "+" becomes a space, and of a repeated key the last value stays.
PortalServer::Form PortalServer::parse_form(const std::string& body) {
    Form form;
    std::istringstream in(body);
    std::string pair;
    while (std::getline(in, pair, '&')) {
        const auto eq = pair.find('=');
        const std::string key = pair.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : pair.substr(eq + 1);
        form[httplib::detail::decode_url(key, true)] = httplib::detail::decode_url(value, true);
    }
    return form;
}

void PortalServer::send_html(httplib::Response& res, const std::string& html) {
    res.set_header("Cache-Control", "no-cache, no-store");
    res.set_content(html, "text/html; charset=utf-8");
}

// Finds the request's session by its cookie or starts a new one. An id that isn't in sessions_ is
// not adopted; a fresh one is made and sent back as a cookie. The returned reference points into
// sessions_, so use it only while holding mutex_.
PortalServer::Session& PortalServer::session_for(const httplib::Request& req,
                                                 httplib::Response& res) {
    const std::string id = cookie_value(req, kCookieName);
    if (auto it = sessions_.find(id); !id.empty() && it != sessions_.end()) {
        return it->second;
    }
    static const char* alphabet = "abcdefghijklmnopqrstuvwxyz012345";
    std::string fresh;
    for (int i = 0; i < 24; ++i) {
        // The alphabet has exactly 32 characters, a to z and 0 to 5, so the remainder reaches each
        // of them and stays in range. Change both together.
        fresh += alphabet[random_() % 32];
    }
    res.set_header("Set-Cookie",
                   std::string(kCookieName) + "=" + fresh + "; path=/; HttpOnly; SameSite=Lax");
    return sessions_[fresh];
}

// last_captcha_ is the newest text of whichever session asked last, and is what /__control/state
// reports. With several sessions logging in at once it may not belong to the one being watched.
void PortalServer::new_captcha(Session& session) {
    session.captcha = random_captcha_text(random_());
    last_captcha_ = session.captcha;
}

// The typed text holds the password, the captcha and, after the OTP step, the OTP. It reaches a
// page only when the scenario asks for the echo.
std::string PortalServer::echo_of(const Session& session) const {
    return scenario_.echo_login ? session.typed : std::string();
}

void PortalServer::event(nlohmann::json record) {
    if (events_.size() < kLogLimit) {
        events_.push_back(std::move(record));
    }
}

// Reached straight from a good login when the scenario has no OTP, otherwise from a good OTP. The
// stage must be set along with the redirect, because the target page checks it and would send the
// browser back to login.
void PortalServer::after_authentication(Session& session, httplib::Response& res) {
    switch (scenario_.two_factor) {
        case TwoFactor::mandatory:
            session.stage = Stage::two_factor;
            res.set_redirect("/Mandatory2FA.aspx");
            return;
        case TwoFactor::sms:
            session.stage = Stage::two_factor;
            res.set_redirect("/SMS2FReg.aspx");
            return;
        case TwoFactor::none:
            session.stage = Stage::logged_in;
            res.set_redirect("/mainmenu.aspx");
            return;
    }
}

void PortalServer::add_routes() {
    using httplib::Request;
    using httplib::Response;

    get("/", [](const Request&, Response& res) { send_html(res, home_page()); });

    get("/Login.aspx", [this](const Request& req, Response& res) {
        std::lock_guard lock(mutex_);
        Session& session = session_for(req, res);
        // Opening the login page ends a login that this session already had, and replaces its
        // captcha.
        session.stage = Stage::anonymous;
        new_captcha(session);
        send_html(res, login_page(""));
    });
    post("/Login.aspx", [this](const Request& req, Response& res) { login_submit(req, res); });

    get("/CaptchaImage.aspx", [this](const Request& req, Response& res) {
        std::string text;
        std::uint64_t noise = 0;
        {
            std::lock_guard lock(mutex_);
            Session& session = session_for(req, res);
            // A "t" parameter asks for a new captcha. Without it the image shows the text the
            // session already has, so loading the image again doesn't invalidate what the user is
            // reading.
            if (req.has_param("t") || session.captcha.empty()) {
                new_captcha(session);
            }
            // Text and noise are copied out under the lock so that the slower painting below runs
            // without it.
            text = session.captcha;
            noise = random_();
        }
        res.set_header("Cache-Control", "no-cache, no-store");
        res.set_content(painter_(text, noise), "image/png");
    });

    get("/OtpVerification.aspx", [this](const Request& req, Response& res) {
        std::lock_guard lock(mutex_);
        Session& session = session_for(req, res);
        if (session.stage != Stage::otp) {
            res.set_redirect("/Login.aspx");
            return;
        }
        send_html(res, otp_page(session.otp_alert_pending, ""));
        // The "OTP sent" alert shows on the first view after login only; reloading the page
        // doesn't bring it back.
        session.otp_alert_pending = false;
    });
    post("/OtpVerification.aspx",
         [this](const Request& req, Response& res) { otp_submit(req, res); });

    for (const auto& [path, page] : {std::pair{"/Mandatory2FA.aspx", &mandatory_2fa_page},
                                     std::pair{"/SMS2FReg.aspx", &sms_2fa_page}}) {
        // Both pages get routes whatever the scenario says, but the GET handler serves only the
        // one that fits its two_factor setting and redirects the other to login.
        const bool wanted_sms = std::string(path) == "/SMS2FReg.aspx";
        const auto page_fn = page;
        get(path, [this, wanted_sms, page_fn](const Request& req, Response& res) {
            std::lock_guard lock(mutex_);
            Session& session = session_for(req, res);
            const bool is_sms = scenario_.two_factor == TwoFactor::sms;
            if (session.stage != Stage::two_factor || is_sms != wanted_sms) {
                res.set_redirect("/Login.aspx");
                return;
            }
            send_html(res, page_fn());
        });
        post(path, [this](const Request& req, Response& res) {
            std::lock_guard lock(mutex_);
            Session& session = session_for(req, res);
            if (session.stage != Stage::two_factor) {
                res.set_redirect("/Login.aspx");
                return;
            }
            // Only the presence of btnExit counts, not its value: it skips the second factor and
            // completes the login. Any other post leads back to the same page with the stage
            // unchanged.
            if (parse_form(req.body).count("btnExit")) {
                session.stage = Stage::logged_in;
                event({{"event", "two_factor_exit"}});
                res.set_redirect("/mainmenu.aspx");
                return;
            }
            res.set_redirect(req.path);
        });
    }

    get("/mainmenu.aspx", [this](const Request& req, Response& res) {
        std::lock_guard lock(mutex_);
        Session& session = session_for(req, res);
        if (session.stage != Stage::logged_in) {
            res.set_redirect("/Login.aspx");
            return;
        }
        send_html(res, main_menu_page(scenario_, session.user, echo_of(session)));
    });

    get("/Logout.aspx", [this](const Request& req, Response& res) {
        std::lock_guard lock(mutex_);
        // The entry and its cookie stay in sessions_; only the stage goes back, so the same
        // browser can log in again under the same session id.
        session_for(req, res).stage = Stage::anonymous;
        res.set_redirect("/");
    });

    get("/Reports/CommonReport.aspx",
        [this](const Request& req, Response& res) { report_get(req, res); });
    post("/Reports/CommonReport.aspx",
         [this](const Request& req, Response& res) { report_post(req, res); });

    // Reads the file from script_dir_ on each request, so nothing is held in memory and a missing
    // script shows up as a 404 for its URL. Browsers may reuse a delivered copy for an hour.
    const auto serve_file = [this](const std::string& url, const std::string& file,
                                   const std::string& type) {
        get(url, [path = script_dir_ + "/" + file, type](const Request&, Response& res) {
            const std::string body = read_file(path);
            if (body.empty()) {
                res.status = 404;
                return;
            }
            res.set_header("Cache-Control", "max-age=3600");
            res.set_content(body, type);
        });
    };
    serve_file("/Scripts/jquery.min.js", "jquery/jquery.min.js", "application/javascript");
    serve_file("/Scripts/jquery-ui.min.js", "jquery-ui/jquery-ui.min.js", "application/javascript");
    serve_file("/Content/jquery-ui.min.css", "jquery-ui/themes/base/jquery-ui.min.css", "text/css");

    // The control routes don't call session_for, so polling them neither creates a session nor
    // sets a cookie. They are registered directly on server_ and answer to this one spelling only.
    server_.Get("/__control/state", [this](const Request&, Response& res) {
        std::lock_guard lock(mutex_);
        const auto logged_in = std::count_if(sessions_.begin(), sessions_.end(), [](auto& s) {
            return s.second.stage == Stage::logged_in;
        });
        res.set_content(nlohmann::json{{"captcha", last_captcha_},
                                       {"otp", current_otp_},
                                       {"user", last_user_},
                                       {"gos", gos_},
                                       {"sessions", sessions_.size()},
                                       {"logged_in_sessions", logged_in}}
                            .dump(),
                        "application/json");
    });
    server_.Get("/__control/expected",
                [this](const Request& req, Response& res) { control_expected(req, res); });
    server_.Get("/__control/changes",
                [this](const Request& req, Response& res) { control_changes(req, res); });
    server_.Get("/__control/log", [this](const Request&, Response& res) {
        std::lock_guard lock(mutex_);
        res.set_content(nlohmann::json{{"requests", requests_}, {"events", events_}}.dump(),
                        "application/json");
    });
}

void PortalServer::login_submit(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    Session& session = session_for(req, res);
    Form form = parse_form(req.body);
    const std::string typed = platform::ascii_lower(trim(form["txtCaptcha"]));
    // Case and surrounding blanks don't matter. The test for an empty captcha is needed because a
    // blank field would otherwise match a session that has had no captcha issued.
    const bool captcha_ok =
        !session.captcha.empty() && typed == platform::ascii_lower(session.captcha);
    const bool credentials_ok = scenario_.accepts(form["txt_username"], form["txt_password"]);
    // A captcha is good for one attempt only.
    session.captcha.clear();
    // When both are wrong, the captcha is the reason given. The failed attempt used up the old
    // captcha, so the login page sent again needs a new one.
    if (!captcha_ok || !credentials_ok) {
        event({{"event", "login_failed"},
               {"user", form["txt_username"]},
               {"reason", captcha_ok ? "credentials" : "captcha"}});
        new_captcha(session);
        send_html(res, login_page(captcha_ok ? "Invalid Username or Password" : "Invalid Captcha"));
        return;
    }
    session.user = form["txt_username"];
    // Kept exactly as typed, for echo_of; otp_submit appends the OTP later.
    session.typed = form["txt_password"] + " " + form["txtCaptcha"];
    last_user_ = session.user;
    event({{"event", "login_ok"}, {"user", session.user}});
    if (scenario_.otp) {
        const User* user = scenario_.find_user(session.user);
        if (user != nullptr && user->otp) {
            session.otp = *user->otp;
        } else {
            char otp[8];
            // Pads to six digits, so 42 becomes "000042". With the closing null that makes 7
            // characters, which fits the buffer of 8.
            std::snprintf(otp, sizeof otp, "%06u", static_cast<unsigned>(random_() % 1000000));
            session.otp = otp;
        }
        current_otp_ = session.otp;
        session.stage = Stage::otp;
        session.otp_alert_pending = true;
        res.set_redirect("/OtpVerification.aspx");
        return;
    }
    after_authentication(session, res);
}

void PortalServer::otp_submit(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    Session& session = session_for(req, res);
    if (session.stage != Stage::otp) {
        res.set_redirect("/Login.aspx");
        return;
    }
    Form form = parse_form(req.body);
    bool forced_reject = scenario_.reject_first_otp && !first_otp_rejected_;
    // Set on the first OTP post of the whole server run, right or wrong, after the line above has
    // read it. So the scenario-wide rule rejects one post and not one per session.
    first_otp_rejected_ = true;
    if (const User* user = scenario_.find_user(session.user);
        user != nullptr && user->reject_first_otp) {
        // insert().second is true only the first time a username is added, so each such user is
        // refused once, across sessions. Since |= evaluates its right side even when forced_reject
        // is already true, one post uses up both rules.
        forced_reject |= users_otp_rejected_.insert(user->username).second;
    }
    // One user: the OTP issued last, to whichever session; several: the session's own.
    const std::string& expected = scenario_.users.empty() ? current_otp_ : session.otp;
    // The stage stays at otp and the code stays the same, so after a forced rejection the same OTP
    // can be typed again and is accepted.
    if (forced_reject || trim(form["OtpTxt"]) != expected) {
        event({{"event", "otp_rejected"}, {"user", session.user}, {"typed", form["OtpTxt"]}});
        send_html(res, otp_page(false, "Invalid OTP. Please try again."));
        return;
    }
    event({{"event", "otp_ok"}, {"user", session.user}});
    session.typed += " " + form["OtpTxt"];
    after_authentication(session, res);
}

void PortalServer::report_get(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mutex_);
    Session& session = session_for(req, res);
    if (session.stage != Stage::logged_in) {
        res.set_redirect("/Login.aspx");
        return;
    }
    // Looked up after the stage check, so a session that isn't logged in gets the login redirect
    // even for an unknown id.
    const auto family = report_family(req);
    if (!family) {
        res.status = 404;
        send_html(res, "<html><body><h2>The resource cannot be found.</h2></body></html>");
        return;
    }
    send_html(res, report_page(report_view(*family, echo_of(session))));
}

void PortalServer::report_post(const httplib::Request& req, httplib::Response& res) {
    const auto family = report_family(req);
    Form form = parse_form(req.body);
    // Copied while the lock is held, because the session reference must not be used once the lock
    // is released for the delay or the export.
    std::string echo;
    std::string user;
    {
        std::lock_guard lock(mutex_);
        const Session& session = session_for(req, res);
        if (session.stage != Stage::logged_in) {
            res.set_redirect("/Login.aspx");
            return;
        }
        echo = echo_of(session);
        user = session.user;
    }
    if (!family) {
        res.status = 404;
        return;
    }
    // A browser posts the name of the button that was clicked and of no other, so this field marks
    // an Export. Any other post counts as a Go.
    if (form.count(kExportButton)) {
        export_report(*family, user, form, res);
        return;
    }

    ReportView view = report_view(*family, echo);
    view.from_text = form[kDateFrom];
    view.to_text = form[kDateTo];
    const auto from = parse_sim_date(view.from_text);
    const auto to = parse_sim_date(view.to_text);
    // An UpdatePanel's Go says so in this header and is answered with the result area alone.
    const bool async =
        scenario_.update_panel &&
        req.get_header_value("X-MicrosoftAjax").find("Delta=true") != std::string::npos;
    // Two readable dates let the scenario choose a delay for that range, even for one refused
    // below. Otherwise the general Go delay applies.
    delay(from && to ? scenario_.go_delay_for(*family, *from, *to) : scenario_.go_delay_ms);
    nlohmann::json record{{"event", "go"},
                          {"family", family_name(*family)},
                          {"from", view.from_text},
                          {"to", view.to_text}};
    if (scenario_.update_panel) {
        record["async"] = async;
    }
    std::lock_guard lock(mutex_);
    if (!from || !to) {
        view.alert = "Please select From Date and To Date.";
    } else if (*from > *to) {
        // The order matters: a reversed range has a negative day count and would pass the length
        // check below. That check counts both end days, so the 1st to the 5th is 4 + 1 = 5 and
        // allowed, while the 1st to the 6th is 6 and refused.
        view.alert = "From Date should not be greater than To Date.";
    } else if ((*to - *from).count() + 1 > 5) {
        view.alert = "Date range should not be more than 5 days.";
    } else {
        const std::string key = family_name(*family) + "|" + view.from_text + "|" + view.to_text;
        const auto forced = std::find_if(
            scenario_.range_alert_once.begin(), scenario_.range_alert_once.end(),
            [&](const CountedRangeRule& r) { return r.range.matches(*family, *from, *to); });
        // Counts per family and dates as typed, over all sessions. With times = 2 the first two
        // Gos compare 0 and 1 and get the alert; the third compares 2 and gets its table. The
        // count rises only when a rule matches, since && skips it otherwise.
        if (forced != scenario_.range_alert_once.end() &&
            range_alerts_given_[key]++ < forced->times) {
            view.alert = "Date range should not be more than 5 days.";
        } else {
            ReportTable table = table_for(scenario_, *family, *from, *to, user);
            if (table.rows.empty() && !header_only(scenario_, *family, *from, *to)) {
                view.alert = "No Record Found";
            } else {
                // Must come before the move, which leaves the table without its rows. A "rows"
                // field in the log therefore marks a Go that showed a grid.
                record["rows"] = table.rows.size();
                view.grid = std::move(table);
                view.view_state =
                    encode_view_state(*family, format_sim_date(*from), format_sim_date(*to));
            }
        }
    }
    record["alert"] = view.alert;
    event(record);
    // Counts Gos of all sessions, including those answered with an alert. If end_session_after_go
    // holds 3, the session that makes the third Go is logged out.
    const int go_count = ++gos_;
    if (std::find(scenario_.end_session_after_go.begin(), scenario_.end_session_after_go.end(),
                  go_count) != scenario_.end_session_after_go.end()) {
        // The check at the top found this session by its cookie, so the same one is found here and
        // no new cookie is set. This Go still gets its full answer; the session's next page
        // request is sent to login.
        session_for(req, res).stage = Stage::anonymous;
        event({{"event", "session_ended"}, {"go", go_count}});
    }
    if (async) {
        res.set_header("Cache-Control", "no-cache, no-store");
        res.set_content(async_go_answer(view), "application/json; charset=utf-8");
        return;
    }
    send_html(res, report_page(view));
}

// Takes mutex_ itself around the failure counts and the log, so the caller must not hold it. The
// range comes from the view state and not from the date fields, so dates edited after the last Go
// don't change what is exported.
void PortalServer::export_report(Family family, const std::string& user, const Form& form,
                                 httplib::Response& res) {
    delay(scenario_.export_delay_ms);
    const auto it = form.find("__VIEWSTATE");
    const auto range = decode_view_state(it == form.end() ? "" : it->second);
    if (!range || range->family != family) {
        ReportView view = report_view(family, {});
        view.alert = "Please click Go before exporting.";
        send_html(res, report_page(view));
        return;
    }
    nlohmann::json record{{"event", "export"},
                          {"family", family_name(family)},
                          {"from", format_sim_date(range->from)},
                          {"to", format_sim_date(range->to)}};
    bool never =
        std::any_of(scenario_.export_never.begin(), scenario_.export_never.end(),
                    [&](const RangeRule& r) { return r.matches(family, range->from, range->to); });
    {
        std::lock_guard lock(mutex_);
        // A rule that fails the first few exports of a range counts them per range.
        for (const CountedRangeRule& rule : scenario_.export_fails) {
            if (rule.range.matches(family, range->from, range->to)) {
                // A reference into the map, so ++ updates the stored count, which starts at 0 for
                // a new range. With times = 2 the first two exports raise it to 1 and 2 and fail;
                // the third finds 2 < 2 false and is delivered.
                int& given = export_failures_given_[family_name(family) + "|" +
                                                    format_sim_date(range->from) + "|" +
                                                    format_sim_date(range->to)];
                if (given < rule.times) {
                    ++given;
                    never = true;
                }
            }
        }
        record["delivered"] = !never;
        event(record);
    }
    if (never) {
        res.status = 204;  // the browser stays on the page and downloads nothing
        return;
    }
    // Shared ownership, because the provider below runs after this function has returned and still
    // needs the text.
    auto document = std::make_shared<std::string>(
        export_document(table_for(scenario_, family, range->from, range->to, user)));
    res.set_header("Content-Disposition", "attachment; filename=\"CommonReport.xls\"");
    res.set_header("Cache-Control", "private");
    // From here on the name means this number and hides the delay() method.
    const int delay = scenario_.download_delay_ms;
    if (delay <= 0) {
        res.set_content(*document, "application/vnd.ms-excel");
        return;
    }
    // A slow download arrives in pieces, so the browser's partial file exists for a while.
    const int pieces = 4;
    // Lives on the heap so that the count carries over from one provider call to the next, and is
    // shared by any copies of the lambda.
    auto sent = std::make_shared<int>(0);
    res.set_chunked_content_provider(
        "application/vnd.ms-excel", [document, sent, delay](std::size_t, httplib::DataSink& sink) {
            // Each piece waits a quarter of the total: 1000 ms becomes four waits of 250 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay / pieces));
            const std::size_t size = document->size();
            // Multiplying before dividing makes the pieces join without gaps and end exactly at
            // the size. For 10 bytes they are 0-2, 2-5, 5-7 and 7-10.
            const std::size_t begin = size * static_cast<std::size_t>(*sent) / pieces;
            const std::size_t end = size * static_cast<std::size_t>(*sent + 1) / pieces;
            sink.write(document->data() + begin, end - begin);
            // The library keeps calling the provider until done() is called, so the last piece has
            // to end the stream. Returning true only means that the transfer goes on.
            if (++*sent == pieces) {
                sink.done();
            }
            return true;
        });
}

// When this returns nullopt, the 400 answer is already in res and the caller only has to return.
// It reads nothing but the scenario, so no lock is needed.
std::optional<PortalServer::RangeQuery> PortalServer::range_query(const httplib::Request& req,
                                                                  httplib::Response& res) const {
    const auto family = family_from_name(req.get_param_value("family"));
    const auto from = parse_sim_date(req.get_param_value("from"));
    const auto to = parse_sim_date(req.get_param_value("to"));
    if (!family || !from || !to) {
        res.status = 400;
        res.set_content(R"({"error":"family, from and to (DD/MM/YYYY) are required"})",
                        "application/json");
        return std::nullopt;
    }
    // With several users the rows are a user's own, so the user must be named.
    const std::string user = req.get_param_value("user");
    // With a single user the parameter may be left out, but if present it must be the scenario's
    // username. With several it has to name one of them.
    const bool known = scenario_.users.empty()
                           ? !req.has_param("user") || user == scenario_.username
                           : scenario_.find_user(user) != nullptr;
    if (!known) {
        res.status = 400;
        res.set_content(R"({"error":"user must name a user of the scenario"})", "application/json");
        return std::nullopt;
    }
    return RangeQuery{*family, *from, *to, user};
}

// Describes the data of a range, not the reply to a Go: date order, the five-day limit and forced
// alerts are not applied. A range longer than five days can therefore be asked for in one request.
void PortalServer::control_expected(const httplib::Request& req, httplib::Response& res) {
    const auto query = range_query(req, res);
    if (!query) {
        return;
    }
    const ReportTable table =
        table_for(scenario_, query->family, query->from, query->to, query->user);
    // Created as an array so that a range without rows gives [] and not null.
    nlohmann::json rows = nlohmann::json::array();
    for (const auto& row : table.rows) {
        nlohmann::json cells = nlohmann::json::array();
        for (const auto& cell : row) {
            cells.push_back(cell.text);
        }
        rows.push_back(cells);
    }
    // Both flags go with an empty "rows", but they exclude each other: no_record is the case where
    // a Go says "No Record Found", header_only the one where it shows a grid without rows.
    const bool only_header = header_only(scenario_, query->family, query->from, query->to);
    res.set_content(nlohmann::json{{"family", family_name(query->family)},
                                   {"from", format_sim_date(query->from)},
                                   {"to", format_sim_date(query->to)},
                                   {"header", table.header},
                                   {"rows", rows},
                                   {"header_only", only_header},
                                   {"no_record", table.rows.empty() && !only_header}}
                        .dump(),
                    "application/json");
}

void PortalServer::control_changes(const httplib::Request& req, httplib::Response& res) {
    const auto query = range_query(req, res);
    if (!query) {
        return;
    }
    nlohmann::json changes = nlohmann::json::array();
    // A header-only answer has no rows before or after the changes.
    if (!header_only(scenario_, query->family, query->from, query->to)) {
        for (const ExpectedChange& change :
             expected_changes(scenario_, query->family, query->from, query->to, query->user)) {
            changes.push_back({{"ewb_no", change.ewb_no},
                               {"change", change.change},
                               {"column", change.column},
                               {"before", change.before},
                               {"after", change.after}});
        }
    }
    res.set_content(nlohmann::json{{"family", family_name(query->family)},
                                   {"from", format_sim_date(query->from)},
                                   {"to", format_sim_date(query->to)},
                                   {"changes", changes}}
                        .dump(),
                    "application/json");
}

}  // namespace portal_sim
