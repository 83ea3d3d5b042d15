#!/usr/bin/env python3
"""Logs the Chromium listening on DEBUGGER_ADDRESS in to the portal simulator, as a
person would have before starting the program: through a ChromeDriver attached
to it, reading the captcha from the simulator's control endpoint. The session is
then ended without closing that Chromium.

Usage: startup_login.py DRIVER_URL DEBUGGER_ADDRESS PORTAL_URL USER PASSWORD
"""
import json
import sys
import time
import urllib.request

ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def call(method, url, body=None):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(url, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(request, timeout=60) as answer:
        return json.load(answer).get("value")


def main():
    driver, debugger, portal, user, password = sys.argv[1:6]
    driver = driver.rstrip("/")
    session = call("POST", driver + "/session", {"capabilities": {"alwaysMatch": {
        "goog:chromeOptions": {"debuggerAddress": debugger}}}})["sessionId"]
    base = f"{driver}/session/{session}"
    try:
        call("POST", base + "/url", {"url": portal + "Login.aspx"})
        with urllib.request.urlopen(portal + "__control/state", timeout=10) as answer:
            captcha = json.load(answer)["captcha"]

        def element(element_id):
            found = call("POST", base + "/element",
                         {"using": "css selector", "value": "#" + element_id})
            return f"{base}/element/{found[ELEMENT]}"

        for element_id, text in (("txt_username", user), ("txt_password", password),
                                 ("txtCaptcha", captcha)):
            call("POST", element(element_id) + "/value", {"text": text})
        call("POST", element("btnLogin") + "/click", {})
        deadline = time.monotonic() + 15
        address = ""
        while time.monotonic() < deadline:
            address = call("GET", base + "/url")
            if "mainmenu" in address.lower():
                return 0
            time.sleep(0.2)
        print(f"the login did not reach the main menu; at {address}", file=sys.stderr)
        return 1
    finally:
        # A session attached by debuggerAddress leaves its Chromium running.
        call("DELETE", base)


if __name__ == "__main__":
    sys.exit(main())
