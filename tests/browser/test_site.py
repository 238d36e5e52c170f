"""The documentation site as a reader's browser shows it. Every page of the
built site (the folder KORRIN_SITE names; `make docs-check` builds it and
sets it) is loaded from a local server into headless Chromium, at a
desktop's width and at a phone's, and must not scroll sideways, link to a
page or anchor that does not exist, show a broken image, or log an error to
the console. A picture of each page at each width is kept in
build/docs/screens/ for a reader to look at.

The checker is also run over a small site with one fault of each kind
planted in it, so that it is seen to find them. Without KORRIN_SITE (the
ordinary suite) everything here is skipped; with it, a missing browser or
Selenium fails instead, so that the check can never pass unseen."""

import base64
import functools
import html.parser
import http.server
import os
import pathlib
import shutil
import threading
import urllib.parse

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
SITE = pathlib.Path(os.environ["KORRIN_SITE"]) if os.environ.get("KORRIN_SITE") else None
SCREENS = ROOT / "build" / "docs" / "screens"
WIDTHS = {"desktop": 1280, "phone": 390}
# Debian's chromium and chromium-driver; a browser fetched at run time
# cannot be had here.
CHROMIUM = shutil.which("chromium")
CHROMEDRIVER = shutil.which("chromedriver")
LOAD_SECONDS = 30

if SITE is None:
    pytestmark = pytest.mark.skip(reason="checks the built site: run make docs-check")


def site_pages(site):
    """Every HTML page of a built site, relative to it, in a stable order."""
    skipped = {"_static", "_sources", "_images"}
    return sorted(
        p.relative_to(site).as_posix() for p in site.rglob("*.html") if not skipped & set(p.relative_to(site).parts)
    )


# Without a site, one placeholder, which the module's mark skips.
PAGES = site_pages(SITE) if SITE else [""]


# -- The browser and the server -----------------------------------------------


@pytest.fixture(scope="session")
def browser():
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError:
        pytest.fail("needs Selenium, of the browser extra (make docs-check installs it)")
    if CHROMIUM is None or CHROMEDRIVER is None:
        pytest.fail("needs Debian's chromium and chromium-driver (make docs-check installs them)")
    options = Options()
    options.binary_location = CHROMIUM
    for argument in [
        "--headless=new",
        # Chromium's sandbox refuses to run as root, which CI is.
        "--no-sandbox",
        "--disable-dev-shm-usage",
        "--disable-gpu",
        # Scrollbars would take their width from the page's at one width and
        # not at another; the pictures are of the page alone.
        "--hide-scrollbars",
        "--force-device-scale-factor=1",
    ]:
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(options=options, service=Service(executable_path=CHROMEDRIVER))
    driver.set_page_load_timeout(LOAD_SECONDS)
    yield driver
    driver.quit()


def serve(folder):
    """A local HTTP server over a folder: (base URL, server)."""
    handler = functools.partial(QuietHandler, directory=str(folder))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}/", server


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass


@pytest.fixture(scope="session")
def site_url():
    base, server = serve(SITE)
    yield base
    server.shutdown()
    server.server_close()


# -- What is checked on a page ------------------------------------------------

# The page is loaded once the document, its fonts and its pictures are: the
# state is waited on, never a fixed time.
READY = """
return document.readyState === "complete"
    && document.fonts.status === "loaded"
    && Array.from(document.images).every(image => image.complete);
"""

# How far the page reaches beyond the viewport, and the outermost elements
# that reach there, to name in the report (what lies inside a box that
# scrolls or clips stays in that box).
OVERFLOW = """
const root = document.documentElement;
const width = root.clientWidth;
const reach = Math.max(root.scrollWidth, document.body.scrollWidth);
const beyond = element => element.getBoundingClientRect().right > width + 0.5;
const boxed = element => {
    for (let up = element.parentElement; up && up !== document.body; up = up.parentElement) {
        if (getComputedStyle(up).overflowX !== "visible") return true;
    }
    return false;
};
const wide = [];
for (const element of document.body.querySelectorAll("*")) {
    if (!beyond(element) || boxed(element)) continue;
    const parent = element.parentElement;
    if (parent !== document.body && beyond(parent)) continue;
    const name = element.tagName.toLowerCase() + (element.id ? "#" + element.id : "")
        + (element.className && typeof element.className === "string"
           ? "." + element.className.trim().split(/\\s+/).join(".") : "");
    wide.push(name + " to " + Math.round(element.getBoundingClientRect().right) + "px");
}
return {width: width, reach: reach, wide: wide.slice(0, 5)};
"""

BROKEN_IMAGES = "return Array.from(document.images).filter(i => i.naturalWidth === 0).map(i => i.src);"
LINKS = "return Array.from(document.querySelectorAll('a[href]')).map(a => a.href);"


class Anchors(html.parser.HTMLParser):
    """The ids (and old-style anchor names) a page defines."""

    def __init__(self):
        super().__init__()
        self.found = set()

    def handle_starttag(self, tag, attrs):
        for name, value in attrs:
            if value and (name == "id" or (tag == "a" and name == "name")):
                self.found.add(value)


@functools.lru_cache(maxsize=None)
def anchors_of(path):
    parser = Anchors()
    parser.feed(path.read_text(errors="replace"))
    return frozenset(parser.found)


def broken_links(links, base, folder):
    """The links into the site that name a missing file or anchor."""
    broken = []
    for link in links:
        if not link.startswith(base):
            continue
        parts = urllib.parse.urlsplit(link)
        path = folder / urllib.parse.unquote(parts.path.removeprefix(urllib.parse.urlsplit(base).path))
        if path.is_dir():
            path = path / "index.html"
        if not path.is_file():
            broken.append(f"{link}: no such file")
        elif parts.fragment and path.suffix == ".html":
            if urllib.parse.unquote(parts.fragment) not in anchors_of(path):
                broken.append(f"{link}: no such anchor")
    return broken


def set_width(driver, width):
    driver.execute_cdp_cmd(
        "Emulation.setDeviceMetricsOverride", {"width": width, "height": 900, "deviceScaleFactor": 1, "mobile": False}
    )


def check_page(driver, base, folder, page, width, screenshot=None):
    """Loads one page at one width and returns what is wrong with it, one
    line each; saves the whole page's picture to `screenshot` if given."""
    from selenium.webdriver.support.wait import WebDriverWait

    set_width(driver, width)
    driver.get_log("browser")  # what earlier pages logged
    driver.get(base + page)
    WebDriverWait(driver, LOAD_SECONDS).until(lambda d: d.execute_script(READY))

    problems = []
    overflow = driver.execute_script(OVERFLOW)
    if overflow["reach"] > overflow["width"]:
        wide = ", ".join(overflow["wide"]) or "no single element"
        problems.append(f"scrolls sideways: {overflow['reach']}px wide in {overflow['width']}px ({wide})")
    problems += [f"broken image: {src}" for src in driver.execute_script(BROKEN_IMAGES)]
    problems += [f"broken link: {link}" for link in broken_links(driver.execute_script(LINKS), base, folder)]
    problems += [f"console: {entry['message']}" for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]

    if screenshot is not None:
        height = driver.execute_cdp_cmd("Page.getLayoutMetrics", {})["cssContentSize"]["height"]
        shot = driver.execute_cdp_cmd(
            "Page.captureScreenshot",
            {"format": "png", "captureBeyondViewport": True,
             "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}},
        )
        screenshot.parent.mkdir(parents=True, exist_ok=True)
        screenshot.write_bytes(base64.b64decode(shot["data"]))
    return problems


# -- The site -----------------------------------------------------------------


def test_the_site_has_its_pages():
    assert {"index.html", "rect.html", "porting.html", "api/korrin/rect/rect/index.html"} <= set(PAGES)


@pytest.mark.parametrize("width", WIDTHS)
@pytest.mark.parametrize("page", PAGES)
def test_page(browser, site_url, page, width):
    screenshot = SCREENS / width / page.replace("/", "-").replace(".html", ".png")
    problems = check_page(browser, site_url, SITE, page, WIDTHS[width], screenshot)
    if problems:
        pytest.fail(f"{page} at {WIDTHS[width]}px:\n  " + "\n  ".join(problems), pytrace=False)


# -- The checker, over planted faults -----------------------------------------

PLANTED = {
    "index.html": """<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>planted</title></head><body>
<p><a href="other.html">a page</a> <a href="other.html#there">an anchor</a> <a href="#here" id="here">here</a>
<a href="https://example.invalid/">outside, not followed</a></p>
<p><a href="missing.html">a missing page</a> <a href="other.html#nowhere">a missing anchor</a></p>
<div style="width: 2000px">a diagram wider than any page</div>
<img src="absent.png" alt="a missing picture">
<script>console.error("planted error");</script>
</body></html>""",
    "other.html": """<!DOCTYPE html><html><head><meta charset="utf-8"><link rel="icon" href="data:,"><title>clean</title></head><body>
<h1 id="there">clean</h1><pre style="overflow-x: auto">""" + "wide but scrolling in its own box " * 20 + """</pre>
</body></html>""",
}


@pytest.fixture(scope="module")
def planted_site(tmp_path_factory):
    folder = tmp_path_factory.mktemp("planted")
    for name, text in PLANTED.items():
        (folder / name).write_text(text)
    base, server = serve(folder)
    yield base, folder
    server.shutdown()
    server.server_close()


@pytest.mark.parametrize("width", WIDTHS.values(), ids=WIDTHS)
def test_the_checker_finds_each_planted_fault(browser, planted_site, width):
    base, folder = planted_site
    problems = check_page(browser, base, folder, "index.html", width)
    found = sorted(p.split(":")[0] for p in problems)
    assert found == ["broken image", "broken link", "broken link", "console", "console", "scrolls sideways"], problems
    assert any("missing.html: no such file" in p for p in problems)
    assert any("other.html#nowhere: no such anchor" in p for p in problems)
    assert any("div to 20" in p for p in problems), problems
    assert check_page(browser, base, folder, "other.html", width) == []
