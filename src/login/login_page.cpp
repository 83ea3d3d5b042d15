/*
 * Turns a missing browser session into an exception, so callers can use the result unchecked.
 */
#include "login/login_page.h"

#include "app/ewaybill_gui.h"

namespace login {

std::shared_ptr<webdriver::Session> require_session(const EWaybillGUI& app) {
    auto driver = app.session();
    if (!driver) {
        throw std::runtime_error("no browser session");
    }
    return driver;
}

}  // namespace login
