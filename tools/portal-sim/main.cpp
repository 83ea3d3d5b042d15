// portal-sim: a loopback stand-in for the E-Way Bill portal (see README.md).
#include <QGuiApplication>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "captcha_image.h"
#include "portal_server.h"
#include "scenario.h"

namespace {

// Set by the signal handler and read by the timer in main; it is the only thing the two share.
std::atomic_bool stop_requested{false};

// Only sets a flag, because stopping the server or calling Qt is not allowed inside a signal
// handler.
void on_signal(int) {
    stop_requested = true;
}

const char* kUsage = R"(usage: portal-sim [options]
  --port N                 listen on 127.0.0.1:N (default: a free port)
  --port-file PATH         write the chosen port to PATH once listening
  --scenario FILE          JSON scenario (see README.md); options below override it
  --seed N                 seed of the generated report rows
  --user NAME              accepted user name (default demo-user)
  --password TEXT          accepted password (default demo-pass)
                           (a scenario file's "users" list accepts several instead)
  --otp on|off             ask for an OTP after the captcha login (default on)
  --reject-first-otp       the first OTP submitted is refused whatever it is
  --two-factor KIND        none, mandatory or sms registration page after login
  --rows-min N, --rows-max N   rows per family and day (default 1..4)
  --download-delay-ms N    spread each export download over N ms
  --export-delay-ms N      start each export response only after N ms
  --go-delay-ms N          answer every Go after N ms (slow_go in a scenario file: per range)
  --update-panel           Go posts asynchronously, as an ASP.NET UpdatePanel does
  --singular-others-menu   label the sub-menu "Other EWB Reports"
  --hidden-reports-decoy   put a hidden "Reports" element before the menu
  --no-reports-menu        leave the "Reports" menu out of the main menu
  --echo-login             show the login's password, captcha and OTP on later pages
  --script-dir DIR         where jquery/ and jquery-ui/ live (default /usr/share/javascript)
)";

// What the command line decides. Port 0 asks for a free port, and an empty port_file means that
// none is written.
struct Options {
    int port = 0;
    std::string port_file;
    std::string script_dir = "/usr/share/javascript";
    portal_sim::Scenario scenario;
};

// Collects the scenario switches as JSON and merges them at the end, so their position relative to
// --scenario does not matter. Bad input leaves as an exception, which main turns into the usage
// text and exit code 2.
Options parse_options(int argc, char** argv) {
    Options options;
    nlohmann::json file_doc = nlohmann::json::object();
    nlohmann::json cli = nlohmann::json::object();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option. It must be called once per option, and it throws if the command line ends first.
        const auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                throw std::invalid_argument(arg + " needs a value");
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            // Exits here, before the Qt application and the server exist, so there is nothing to
            // shut down.
            std::exit(0);
        } else if (arg == "--port") {
            options.port = std::stoi(value());
        } else if (arg == "--port-file") {
            options.port_file = value();
        } else if (arg == "--script-dir") {
            options.script_dir = value();
        } else if (arg == "--scenario") {
            const std::string path = value();
            std::ifstream in(path);
            if (!in) {
                throw std::invalid_argument("cannot read scenario file " + path);
            }
            // A syntax error in the file throws and is reported by main like a wrong option. A
            // second --scenario replaces the first document as a whole.
            file_doc = nlohmann::json::parse(in);
        } else if (arg == "--seed") {
            cli["seed"] = std::stoull(value());
        } else if (arg == "--user") {
            cli["username"] = value();
        } else if (arg == "--password") {
            cli["password"] = value();
        } else if (arg == "--otp") {
            // The word on switches it on; whatever else is given switches it off.
            cli["otp"] = value() == "on";
        } else if (arg == "--reject-first-otp") {
            cli["reject_first_otp"] = true;
        } else if (arg == "--two-factor") {
            cli["two_factor"] = value();
        } else if (arg == "--rows-min") {
            cli["rows_min"] = std::stoi(value());
        } else if (arg == "--rows-max") {
            cli["rows_max"] = std::stoi(value());
        } else if (arg == "--download-delay-ms") {
            cli["download_delay_ms"] = std::stoi(value());
        } else if (arg == "--export-delay-ms") {
            cli["export_delay_ms"] = std::stoi(value());
        } else if (arg == "--go-delay-ms") {
            cli["go_delay_ms"] = std::stoi(value());
        } else if (arg == "--update-panel") {
            cli["update_panel"] = true;
        } else if (arg == "--singular-others-menu") {
            cli["singular_others_menu"] = true;
        } else if (arg == "--hidden-reports-decoy") {
            cli["hidden_reports_decoy"] = true;
        } else if (arg == "--no-reports-menu") {
            cli["no_reports_menu"] = true;
        } else if (arg == "--echo-login") {
            cli["echo_login"] = true;
        } else {
            throw std::invalid_argument("unknown option " + arg);
        }
    }
    // The file is read over the defaults first, then the command line over that result. With a
    // seed of 5 in the file and --seed 7, the scenario ends up with 7, while keys missing from cli
    // keep the file's value.
    options.scenario =
        portal_sim::scenario_from_json(cli, portal_sim::scenario_from_json(file_doc));
    return options;
}

}  // namespace

// Runs two threads: the main thread keeps the Qt event loop and draws, and the listener thread
// serves requests. Shutdown goes from the signal flag to the timer, to server.stop, to the end of
// listen, and from there to quitting the event loop.
int main(int argc, char** argv) {
    Options options;
    try {
        options = parse_options(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "portal-sim: " << e.what() << "\n" << kUsage;
        return 2;
    }

    // The captcha is drawn with Qt's raster painter; no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Has to be set before the application object is built, as Qt picks its platform plugin
        // there. A value already in the environment is respected.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);

    // Fonts are drawn on the GUI thread; server threads hand the drawing over and wait.
    auto painter = [&app](const std::string& text, std::uint64_t seed) {
        std::string png;
        // Blocks the calling server thread until the main thread has drawn, which is why png and
        // the arguments can be captured by reference. It must not be called from the main thread
        // itself, where it would wait for itself forever.
        QMetaObject::invokeMethod(
            &app, [&] { png = portal_sim::render_captcha_png(text, seed); },
            Qt::BlockingQueuedConnection);
        return png;
    };
    portal_sim::PortalServer server(options.scenario, painter, options.script_dir);
    // Binds before the listener starts, so the real port is known here even if 0 was asked for,
    // and a port that cannot be had ends the program with code 1.
    const int port = server.bind(options.port);
    if (port <= 0) {
        std::cerr << "portal-sim: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }

    std::thread listener([&] {
        server.listen();
        // Queued, so that it runs on the main thread. If listening ends before exec has started,
        // the call waits in the queue and still ends the loop.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    if (!options.port_file.empty()) {
        // The temporary stream is closed at the end of this statement, so the port is on disk
        // before the line below is printed. Whoever waits for the file can connect, as the port is
        // already bound.
        std::ofstream(options.port_file) << port << "\n";
    }
    std::cout << "portal-sim listening on http://127.0.0.1:" << port << "/" << std::endl;

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    QTimer poll;
    // Looks at the flag ten times a second, so a signal takes effect within about 100 ms. The
    // timer stops itself first, so the server is told to stop once.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stop_requested) {
            poll.stop();
            server.stop();
        }
    });
    poll.start(100);

    app.exec();
    // The thread uses server and app by reference, so it has to end before they are destroyed. A
    // thread still joinable at its destruction would also terminate the program.
    listener.join();
    return 0;
}
