#!/usr/bin/python3
"""Loads report pages in headless Chromium: those of the made-up tests
(--pages-program) and those the tester itself writes for a failing and a
passing test of the drinks machines (--tester).

Each page must load without a console message of level warning or worse and
without any request leaving the page (the page itself is the only one), and
must show what it is about. Screenshots of the failing page (light and dark)
land in the output folder; with --tester, those of the tester's failing page
(tester-failing.png, the README's picture). Exits 77, which CTest reports as skipped, when
Chromium, ChromeDriver or Selenium is missing.

Runs with Debian's /usr/bin/python3, where the python3-selenium package lives.
"""

import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile

SKIP = 77
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

# The page of a million steps must stay under this (see the README).
MILLION_PAGE_BYTES = 256 * 1024


def skip(reason):
    print(f"SKIPPED: {reason}")
    sys.exit(SKIP)


def start_browser(profile):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-extensions", "--disable-dev-shm-usage",
                     f"--user-data-dir={profile}", "--window-size=1200,900",
                     "--force-device-scale-factor=1", "--hide-scrollbars"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


def requests_made(driver, page_url):
    """Every URL that the page at page_url asked for since the last call."""
    urls = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message.get("method") != "Network.requestWillBeSent":
            continue
        params = message["params"]
        if params.get("documentURL") == page_url or params["request"]["url"] == page_url:
            urls.append(params["request"]["url"])
    return urls


def drain_logs(driver):
    """Forgets what the browser logged so far (its own start page, say)."""
    driver.get_log("browser")
    driver.get_log("performance")


def problems(driver, path):
    """What went wrong loading the page: console messages and outside requests."""
    found = []
    for entry in driver.get_log("browser"):
        if entry["level"] in ("WARNING", "SEVERE"):
            found.append(f"console {entry['level']}: {entry['message']}")
    page_url = "file://" + path
    for url in requests_made(driver, page_url):
        if url != page_url and not url.startswith("data:"):
            found.append(f"request to {url}")
    return found


def screenshot(driver, path, dark):
    """The page 1000 pixels wide from its top to the end of the model section:
    the picture in the README (docs/report-failing.png)."""
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": 1000, "height": 800, "deviceScaleFactor": 1, "mobile": False})
    bottom = driver.execute_script(
        "const r = document.getElementById('model').getBoundingClientRect();"
        "return Math.ceil(r.bottom + window.scrollY + 16);")
    shot = driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": 0, "y": 0, "width": 1000, "height": bottom, "scale": 1}})
    with open(path, "wb") as out:
        out.write(base64.b64decode(shot["data"]))
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def tester_pages(arguments, out):
    """Runs the tester against a failing and a passing drinks machine, writing
    their pages; returns what went wrong."""
    tests = {
        # Seeds under which the faulty machine fails only after a few rounds.
        "tester-failing": (1, ["-s", "7"], "drinks-machine-early-choc", ["--seed", "4"]),
        "tester-passing": (0, ["-s", "42"], "drinks-machine", ["--seed", "2"]),
    }
    found = []
    for name, (status, seed, machine, machine_arguments) in tests.items():
        command = [arguments.tester, "--primer", arguments.primer, *seed, "-n", "60",
                   "-i", "SHIL", "-o", "LIQ,CHOC", "-l", os.path.join(out, name + ".log"),
                   "--report", os.path.join(out, name + ".html"),
                   "--junit", os.path.join(out, name + ".xml"), "--",
                   os.path.join(arguments.machines, machine), *machine_arguments]
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)
        if done.returncode != status:
            found.append(f"{name}: the tester ended with {done.returncode}, not {status}:\n"
                         f"{done.stdout}{done.stderr}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages-program", help="writes the made-up tests' pages")
    parser.add_argument("--tester", help="the tester, to write the pages of real tests")
    parser.add_argument("--primer")
    parser.add_argument("--machines", help="the folder of the drinks machines")
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    if not arguments.pages_program and not arguments.tester:
        parser.error("give --pages-program, --tester or both")

    for program in (CHROMIUM, CHROMEDRIVER):
        if not os.access(program, os.X_OK):
            skip(f"{program} is not installed (Debian packages chromium and chromium-driver)")
    try:
        import selenium  # noqa: F401
    except ImportError:
        skip("Selenium is not installed for /usr/bin/python3 (Debian package python3-selenium)")

    os.makedirs(arguments.out, exist_ok=True)
    out = os.path.abspath(arguments.out)
    dot = shutil.which("dot") is not None
    failures = []
    # What each page must show, as CSS selectors that must match, and the page
    # whose screenshots are taken.
    expected = {}
    shots = []
    if arguments.pages_program:
        subprocess.run([arguments.pages_program, out], check=True)
        size = os.path.getsize(os.path.join(out, "million.html"))
        if size >= MILLION_PAGE_BYTES:
            failures.append(f"million.html: {size} bytes, not under {MILLION_PAGE_BYTES}")
        expected.update({
            "failing.html": ["header.banner.fail", "svg.sequence-chart .arrow.rejected",
                             "svg.coverage-plot polyline.transitions", "#runs table"]
                            + (["svg.model-drawing .edge.uncovered"] if dot else ["table.states"]),
            "passing.html": ["header.banner.pass", "svg.coverage-plot polyline.states"]
                            + (["svg.model-drawing .edge.covered"] if dot else []),
            "million.html": ["header.banner.fail", "svg.sequence-chart", "table.states",
                             "svg.coverage-plot polyline.transitions"],
        })
        shots.append("failing")
    if arguments.tester:
        failures += tester_pages(arguments, out)
        model = ["svg.model-drawing .edge.covered"] if dot else []
        expected.update({
            "tester-failing.html": ["header.banner.fail", "svg.sequence-chart .arrow.rejected",
                                    "svg.coverage-plot polyline.transitions", "#runs table"]
                                   + model,
            "tester-passing.html": ["header.banner.pass", "svg.coverage-plot polyline.states"]
                                   + model,
        })
        shots.append("tester-failing")
    with tempfile.TemporaryDirectory() as profile:
        driver = start_browser(profile)
        try:
            from selenium.webdriver.common.by import By
            for name, selectors in expected.items():
                path = os.path.join(out, name)
                drain_logs(driver)
                driver.get("file://" + path)
                driver.execute_script("return document.readyState")
                failures += [f"{name}: {problem}" for problem in problems(driver, path)]
                for selector in selectors:
                    if not driver.find_elements(By.CSS_SELECTOR, selector):
                        failures.append(f"{name}: nothing matches {selector}")
                width = driver.execute_script("return document.documentElement.scrollWidth")
                if width > 1200:
                    failures.append(f"{name}: the page is {width} pixels wide, wider than the window")
                print(f"{name}: loaded, {os.path.getsize(path)} bytes")
            for name in shots:
                driver.get("file://" + os.path.join(out, name + ".html"))
                for dark in (False, True):
                    shot = os.path.join(out, name + ("-dark.png" if dark else ".png"))
                    screenshot(driver, shot, dark)
                    print(f"screenshot: {shot}")
        finally:
            driver.quit()

    for failure in failures:
        print(f"FAILED: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
