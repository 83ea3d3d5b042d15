/*
 * Builds the HTML of the simulated portal's pages as strings, from login and second factor to the
 * menu and the reports. The page functions assemble a body and hand it to layout, which adds the
 * frame, the style and a marker naming the page. The functions keep no state: what varies comes in
 * as arguments, a Scenario or a ReportView. A report's result area is built by one function for
 * both the full page and the JSON answer to an asynchronous Go, so the two show the same content.
 */
#include "pages.h"

#include <nlohmann/json.hpp>

namespace portal_sim {

namespace {

// Sub-menus start hidden, and the child selector in the last rule opens just the list directly
// below an item with menu-open. A link on the third level is therefore visible only after both
// levels above it have been opened.
const char* kStyle = R"HTML(<style>
body { font-family: "DejaVu Sans", Arial, sans-serif; font-size: 13px; margin: 0; background: #ecf0f5; }
.top-bar { background: #3c8dbc; color: #fff; padding: 10px 16px; font-size: 18px; }
.box { background: #fff; margin: 24px auto; padding: 18px 24px; width: 420px; border-top: 3px solid #3c8dbc; }
.wide { width: auto; margin: 16px; }
.box input[type=text], .box input[type=password] { width: 200px; padding: 4px; margin: 4px 0; }
.btn { background: #3c8dbc; color: #fff; border: 0; padding: 6px 14px; margin: 4px 2px; cursor: pointer; }
.err { color: #c00; }
.sidebar-menu { list-style: none; margin: 0; padding: 0; width: 260px; background: #222d32; }
.sidebar-menu a { display: block; color: #b8c7ce; padding: 10px 14px; text-decoration: none; }
.sidebar-menu li li a { padding-left: 28px; }
.sidebar-menu li li li a { padding-left: 42px; }
.treeview-menu { list-style: none; margin: 0; padding: 0; display: none; }
.treeview.menu-open > .treeview-menu { display: block; }
</style>)HTML";

// The hidden fields every WebForms page posts back.
const char* kWebFormsState =
    "<input type=\"hidden\" name=\"__EVENTTARGET\" id=\"__EVENTTARGET\" value=\"\" />\n"
    "<input type=\"hidden\" name=\"__EVENTARGUMENT\" id=\"__EVENTARGUMENT\" value=\"\" />\n";

// Keeps the viewport's size in device pixels on the body, so a saved copy of the page tells
// what size a screenshot of it had. Its words stay clear of the texts clients search for.
const char* kViewportNote = R"HTML(<script type="text/javascript">
(function () {
  function note() {
    document.body.setAttribute('data-viewport', Math.round(innerWidth * devicePixelRatio) +
        'x' + Math.round(innerHeight * devicePixelRatio));
  }
  note();
  window.addEventListener('resize', note);
})();
</script>
)HTML";

// `page` names the page in the body's data-portal-sim-page marker.
std::string layout(const std::string& page, const std::string& title, const std::string& body,
                   const std::string& head_extra = {}) {
    // Title, body and head_extra go in as they are, so callers escape the variable text
    // themselves. The viewport script comes last because it writes to document.body, and also
    // after any alert in the body, so it runs once that alert is closed.
    return "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />\n<title>" +
           title + "</title>\n" + kStyle + "\n" + head_extra +
           "</head>\n<body data-portal-sim-page=\"" + page + "\">\n" +
           "<div class=\"top-bar\">e-Way Bill System</div>\n" + body + "\n" + kViewportNote +
           "</body>\n</html>\n";
}

// What the session typed to log in, shown back three ways (a hidden field, hidden text and a
// comment), as a page that echoes its post may.
std::string echo_markup(const std::string& echo) {
    // Nothing to echo means no markup at all, so pages without the option carry no empty echo
    // elements.
    if (echo.empty()) {
        return {};
    }
    return "<input type=\"hidden\" id=\"hdnEcho\" value=\"" + html_escape(echo) +
           "\" />\n<span id=\"lblEcho\" style=\"display:none\">" + html_escape(echo) +
           "</span>\n<!-- " + echo + " -->\n";
}

std::string view_state_field(const std::string& value) {
    // Escaped because the value stands inside a quoted attribute. Both the name and the id are
    // needed: the form posts the field by name, and the asynchronous script updates it by id.
    return "<input type=\"hidden\" name=\"__VIEWSTATE\" id=\"__VIEWSTATE\" value=\"" +
           html_escape(value) + "\" />\n";
}

// Makes text fit for a JavaScript literal in single quotes by putting a backslash before quotes
// and backslashes: it's becomes it\'s. Other characters, line breaks included, are copied
// unchanged, so messages have to be a single line.
std::string js_string(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// Go as an UpdatePanel posts it: the form and the button by fetch, then only the result area,
// the view state and the alert change. The PageRequestManager stand-in tells clients when the
// answer is in. Only the latest Go's answer is applied, as a newer post-back aborts an older one.
// Its words stay clear of the texts clients search for.
const char* kAsyncGoScript = R"HTML(<script type="text/javascript">
var Sys = window.Sys || {};
Sys.WebForms = Sys.WebForms || {};
(function () {
  var busy = false;
  var latest = 0;
  var manager = { get_isInAsyncPostBack: function () { return busy; } };
  Sys.WebForms.PageRequestManager = { getInstance: function () { return manager; } };
  var form = document.getElementById('aspnetForm');
  var button = document.getElementById('btnGo');
  button.addEventListener('click', function (e) {
    e.preventDefault();
    var body = new URLSearchParams(new FormData(form));
    body.append(button.name, button.value);
    body.append('__ASYNCPOST', 'true');
    var mine = ++latest;
    busy = true;
    fetch(form.action, { method: 'POST', body: body,
                         headers: { 'X-MicrosoftAjax': 'Delta=true' } })
      .then(function (r) {
        if (r.redirected) { location.href = r.url; return null; }
        if (!r.ok) { throw new Error('status ' + r.status); }
        return r.json();
      })
      .then(function (answer) {
        if (!answer || mine !== latest) { return; }
        document.getElementById('@AREA@').innerHTML = answer.area;
        document.getElementById('__VIEWSTATE').value = answer.view_state;
        busy = false;
        if (answer.alert) { window.alert(answer.alert); }
      }, function () {
        if (mine === latest) { busy = false; }
      });
  });
})();
</script>
)HTML";

// The script cancels the normal submit, so it adds the button's name and value by hand; FormData
// of a form leaves buttons out. Each click takes a number. If click 2 follows click 1 before its
// answer, answer 1 is dropped and busy stays true until answer 2 is in. Busy is cleared before the
// alert opens, because an alert blocks the script and clients would otherwise see an unfinished
// post-back behind it. A failed request changes nothing on the page and just clears busy.
std::string async_go_script() {
    // Works on a copy, so the constant keeps its placeholder for the next call.
    std::string script = kAsyncGoScript;
    const std::string slot = "@AREA@";
    // Replaces the first occurrence only, so the script must contain the placeholder exactly once.
    // Without it, find answers npos and replace throws. Using result_area_id keeps the script in
    // step with the div that report_page writes.
    return script.replace(script.find(slot), slot.size(), result_area_id);
}

// Used for both the heading and the window title of a report page, so the two cannot drift apart.
std::string report_title(Family family) {
    switch (family) {
        case Family::outward:
            return "EWB Generated by Me : Outward Supplies";
        case Family::inward:
            return "EWB Generated by Me : Inward Supplies";
        case Family::others:
            return "EWB Generated by Others";
    }
    // Reached only for a value outside the enumerators; the switch has no default, so compilers
    // can warn when a new family lacks a title.
    return {};
}

}  // namespace

// An empty message gives no script, so callers can pass their alert on without testing it first.
std::string alert_script(const std::string& message) {
    if (message.empty()) {
        return {};
    }
    // The alert opens while the page is still being parsed. Callers put the script behind the
    // form, so the fields already exist when a client closes the alert.
    return "<script type=\"text/javascript\">alert('" + js_string(message) + "');</script>\n";
}

std::string home_page() {
    return layout("home", "e-Way Bill System", R"HTML(<div class="box">
<h3>Welcome to the e-Way Bill System</h3>
<p>Generate, update and track e-way bills for the movement of goods.</p>
<p><a id="lnkLogin" href="Login.aspx">Login</a> &nbsp;|&nbsp; <a href="#">Registration</a></p>
</div>)HTML");
}

std::string login_page(const std::string& alert) {
    // The explicit std::string starts the chain, since two character pointers cannot be added. The
    // captcha field takes 6 characters, the longest text random_captcha_text produces. The refresh
    // link adds the current time to the image address, so the browser fetches a new picture and
    // does not reuse the cached one.
    return layout(
        "login", "e-Way Bill System | Login",
        std::string("<form method=\"post\" action=\"Login.aspx\" id=\"form1\">\n") +
            kWebFormsState +
            view_state_field("/wEPDwUKLTQ2NzM4MjE5Mw9kFgICAw9kFgICBQ8PFgIeCEltYWdlVXJsBQ==") +
            R"HTML(<div class="box">
<h3>Login</h3>
<div><input name="txt_username" type="text" id="txt_username" placeholder="Username" autocomplete="off" /></div>
<div><input name="txt_password" type="password" id="txt_password" placeholder="Password" /></div>
<div><img id="imgcaptcha" src="CaptchaImage.aspx" alt="captcha" style="border:1px solid #ccc" />
<a href="javascript:void(0)" id="lnkNewCaptcha" onclick="document.getElementById('imgcaptcha').src='CaptchaImage.aspx?t='+new Date().getTime();">&#x21bb;</a></div>
<div><input name="txtCaptcha" type="text" id="txtCaptcha" maxlength="6" placeholder="Enter Captcha" autocomplete="off" /></div>
<div><input type="submit" name="btnLogin" value="Login" id="btnLogin" class="btn" /></div>
</div>
</form>
)HTML" + alert_script(alert));
}

// The two arguments are independent: sent_alert opens a dialog saying that the password was sent,
// while error appears inside the page. With an empty error the lblMsg element is still there, just
// without text, so clients can look it up in either case.
std::string otp_page(bool sent_alert, const std::string& error) {
    return layout(
        "otp", "e-Way Bill System | OTP Verification",
        "<form method=\"post\" action=\"OtpVerification.aspx\" id=\"form1\">\n" +
            std::string(kWebFormsState) + view_state_field("/wEPDwUJNzE0NjI4NzE1ZGQ=") +
            "<div class=\"box\">\n<h3>OTP Verification</h3>\n"
            "<p>Enter the one-time password sent to your registered mobile number.</p>\n"
            "<div><input name=\"OtpTxt\" type=\"text\" id=\"OtpTxt\" maxlength=\"6\" "
            "autocomplete=\"off\" /></div>\n"
            "<div><input type=\"submit\" name=\"btnsubmit\" value=\"Submit\" "
            "id=\"btnsubmit\" class=\"btn\" /></div>\n"
            "<div><span id=\"lblMsg\" class=\"err\">" +
            html_escape(error) + "</span></div>\n</div>\n</form>\n" +
            alert_script(sent_alert ? "OTP has been sent to your registered mobile number" : ""));
}

// Yes and No sit in a panel that stays hidden until the register button is pressed. These three
// are plain buttons handled by script, so pressing them posts nothing: Yes closes the panel and
// shows an alert. Exit is the one submit button and the only way to post this form.
std::string mandatory_2fa_page() {
    // The scripts stay after the buttons and avoid the buttons' words, so that text
    // searches for the buttons meet the buttons first.
    return layout("mandatory2fa", "e-Way Bill System | Two Factor Authentication",
                  "<form method=\"post\" action=\"Mandatory2FA.aspx\" id=\"form1\">\n" +
                      std::string(kWebFormsState) + view_state_field("/wEPDwUKMTM0NjE2NzQ0MWRk") +
                      R"HTML(<div class="box">
<h3>Two Factor Authentication</h3>
<p>Two factor authentication is mandatory for taxpayers. Please register a device for it.</p>
<div><input type="button" id="btn2FA" value="Register for 2FA" class="btn" onclick="openConfirm();" /></div>
<div id="pnlConfirm" style="display:none">
<p>Do you want to register now?</p>
<input type="button" id="btnYes" value="Yes" class="btn" onclick="confirmRegistration();" />
<input type="button" id="btnNo" value="No" class="btn" onclick="closeConfirm();" />
</div>
<div><input type="submit" name="btnExit" value="Exit" id="btnExit" class="btn" /></div>
</div>
</form>
<script type="text/javascript">
function openConfirm() { document.getElementById('pnlConfirm').style.display = 'block'; }
function closeConfirm() { document.getElementById('pnlConfirm').style.display = 'none'; }
function confirmRegistration() {
  closeConfirm();
  alert('Registration request received. You can complete it later from your profile.');
}
</script>)HTML");
}

// Register is a plain button without a handler, so pressing it does nothing. Leaving the page goes
// through Exit, which posts the form.
std::string sms_2fa_page() {
    return layout("sms2freg", "e-Way Bill System | SMS Registration",
                  "<form method=\"post\" action=\"SMS2FReg.aspx\" id=\"form1\">\n" +
                      std::string(kWebFormsState) + view_state_field("/wEPDwUKMTg4NjQ2MjUxMWRk") +
                      R"HTML(<div class="box">
<h3>SMS based authentication</h3>
<p>Register your mobile number to receive the second factor by SMS.</p>
<div><input type="button" id="btnRegisterSms" value="Register" class="btn" /></div>
<div><input type="submit" name="btnExit" value="Exit" id="btnExit" class="btn" /></div>
</div>
</form>)HTML");
}

// Builds the menu from the scenario's switches, which change the places where a client searching
// by text can go wrong. Links to the reports are relative to the site root's pages, and
// report_page leads back with ../mainmenu.aspx.
std::string main_menu_page(const Scenario& scenario, const std::string& user,
                           const std::string& echo) {
    // Carries the same word as the real menu entry but is not displayed. It is placed before the
    // menu, so a search that takes the first match without checking visibility ends up here.
    const std::string decoy =
        scenario.hidden_reports_decoy
            ? "<div class=\"help-strip\" style=\"display:none\"><span>Reports</span></div>\n"
            : "";
    // The two labels differ in a single letter, so a client that compares the whole text must know
    // both.
    const std::string others_label =
        scenario.singular_others_menu ? "Other EWB Reports" : "Others EWB Reports";
    // Leaving the menu out removes the whole branch, sub-menus and report links included, while
    // the other entries stay. The ids 3, 1 and 2 are written out here, whereas report_page takes
    // its id from family_page_id; both must agree on which number means which family.
    const std::string reports_menu =
        scenario.no_reports_menu
            ? std::string()
            : R"HTML(<li class="treeview"><a href="#"><i class="fa fa-bar-chart"></i> <span>Reports</span></a>
<ul class="treeview-menu">
<li class="treeview"><a href="#"><i class="fa fa-circle-o"></i> <span>My EWB Reports</span></a>
<ul class="treeview-menu">
<li><a href="Reports/CommonReport.aspx?id=3">Outward Supplies</a></li>
<li><a href="Reports/CommonReport.aspx?id=1">Inward Supplies</a></li>
</ul></li>
<li class="treeview"><a href="#"><i class="fa fa-circle-o"></i> <span>)HTML" +
                  others_label + R"HTML(</span></a>
<ul class="treeview-menu">
<li><a href="Reports/CommonReport.aspx?id=2">Generated by Others</a></li>
</ul></li>
</ul></li>
)HTML";
    // The user name is escaped because it is variable text; the menu labels are fixed strings from
    // above. The click handler cancels the jump to # and toggles menu-open on the list item. It is
    // attached only to links directly under a treeview item, so the report links navigate as
    // usual.
    return layout(
        "mainmenu", "e-Way Bill System | Main Menu",
        "<div style=\"padding:6px 16px\">Welcome " + html_escape(user) +
            " &nbsp; <a href=\"Logout.aspx\">Logout</a></div>\n" + decoy + echo_markup(echo) +
            R"HTML(<ul class="sidebar-menu">
<li class="treeview"><a href="#"><i class="fa fa-file"></i> <span>e-Waybill</span></a>
<ul class="treeview-menu">
<li><a href="#">Generate New</a></li>
<li><a href="#">Print EWB</a></li>
</ul></li>
)HTML" + reports_menu +
            R"HTML(<li class="treeview"><a href="#"><i class="fa fa-user"></i> <span>User Management</span></a>
<ul class="treeview-menu"><li><a href="#">Change Password</a></li></ul></li>
</ul>
<script type="text/javascript">
document.querySelectorAll('.treeview > a').forEach(function (link) {
  link.addEventListener('click', function (e) {
    e.preventDefault();
    link.parentNode.classList.toggle('menu-open');
  });
});
</script>)HTML");
}

// Shared by report_page and async_go_answer, so a change here reaches both ways of answering Go.
std::string result_area(const ReportView& view) {
    // Without a grid the area is empty and has no export button either, so a client finds the
    // button only after a Go that brought a grid.
    if (!view.grid) {
        return {};
    }
    return "<div><input type=\"submit\" name=\"ctl00$ContentPlaceHolder1$btnExport\" "
           "value=\"Export to Excel\" id=\"btnExport\" class=\"btn\" /></div>\n<div>\n\t" +
           grid_markup(*view.grid) + "\n</div>\n";
}

std::string async_go_answer(const ReportView& view) {
    // The three keys are those that the asynchronous script reads: area replaces the result div's
    // content, view_state goes into the hidden field so that the next post sends the current one,
    // and alert is shown if it is not empty. The serialiser escapes quotes and line breaks in the
    // markup, but throws on text that is not valid UTF-8.
    return nlohmann::json{
        {"area", result_area(view)}, {"view_state", view.view_state}, {"alert", view.alert}}
        .dump();
}

// Writes the full page for the first visit as well as for a normal Go. Order matters: the form
// with its result area comes first, then the scripts that look up its elements, and the alert
// last.
std::string report_page(const ReportView& view) {
    const std::string id = std::to_string(family_page_id(view.family));
    // The id is repeated in the form's address, so a post says which family it is for without a
    // field of its own. The date fields are readonly, not disabled: typing is refused, but the
    // date picker can still set them and the browser still posts them. Their names contain $ where
    // their ids contain _, so posts and element lookups use different spellings.
    std::string body = "<form method=\"post\" action=\"CommonReport.aspx?id=" + id +
                       "\" id=\"aspnetForm\">\n" + kWebFormsState +
                       view_state_field(view.view_state) +
                       "<div style=\"padding:6px 16px\"><a href=\"../mainmenu.aspx\">Main Menu</a>"
                       "</div>\n<div class=\"box wide\">\n<h3>" +
                       report_title(view.family) +
                       "</h3>\n<table><tr>\n<td>From Date</td><td><input "
                       "name=\"ctl00$ContentPlaceHolder1$txtDate\" type=\"text\" value=\"" +
                       html_escape(view.from_text) +
                       "\" readonly=\"readonly\" id=\"ctl00_ContentPlaceHolder1_txtDate\" "
                       "autocomplete=\"off\" /></td>\n<td>To Date</td><td><input "
                       "name=\"ctl00$ContentPlaceHolder1$txtDate1\" type=\"text\" value=\"" +
                       html_escape(view.to_text) +
                       "\" readonly=\"readonly\" id=\"ctl00_ContentPlaceHolder1_txtDate1\" "
                       "autocomplete=\"off\" /></td>\n<td><input type=\"submit\" "
                       "name=\"ctl00$ContentPlaceHolder1$btnGo\" value=\"Go\" id=\"btnGo\" "
                       "class=\"btn\" /></td>\n</tr></table>\n";
    // The div is written even when there is no grid, because the asynchronous script needs an
    // element to fill with the first answer.
    body += "<div id=\"" + std::string(result_area_id) + "\">\n" + result_area(view) +
            "</div>\n</div>\n</form>\n";
    // jQuery has to load before jQuery UI, which extends it. In the picker's format yy stands for
    // a year of four digits, so 5 March 2024 is written as 05/03/2024.
    body += R"HTML(<script src="/Scripts/jquery.min.js"></script>
<script src="/Scripts/jquery-ui.min.js"></script>
<script type="text/javascript">
$(function () {
  $('#ctl00_ContentPlaceHolder1_txtDate, #ctl00_ContentPlaceHolder1_txtDate1')
    .datepicker({ dateFormat: 'dd/mm/yy', changeMonth: true, changeYear: true });
});
</script>
)HTML";
    // Added after the form, because the script looks up the form and the Go button as soon as it
    // runs. Without it, Go submits the form and the browser loads a whole new page.
    if (view.update_panel) {
        body += async_go_script();
    }
    body += echo_markup(view.echo);
    body += alert_script(view.alert);
    // The style sheet belongs to the date picker, so it is passed in for this page alone and not
    // put into the shared layout.
    return layout("report", "e-Way Bill System | " + report_title(view.family), body,
                  "<link rel=\"stylesheet\" href=\"/Content/jquery-ui.min.css\" />\n");
}

}  // namespace portal_sim
