"""What the page's browser tests share: free ports, patient waits, quorin-sim units and chromium."""

import ctypes
import os
import signal
import socket
import subprocess
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.common.exceptions import StaleElementReferenceException, NoSuchElementException
from selenium.webdriver.chrome.service import Service



def die_with_parent():
    # A test killed at its timeout takes its service along: one left running would keep
    # opening the pseudo-terminals that later tests' units are given.
    ctypes.CDLL(None).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG

def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_for(check, seconds):
    # A live update may redraw an element between finding it and reading it, and a page may
    # not have drawn it yet: look again.
    def look():
        try:
            return check()
        except (StaleElementReferenceException, NoSuchElementException):
            return None
    deadline = time.time() + seconds
    while time.time() < deadline:
        value = look()
        if value:
            return value
        time.sleep(0.05)
    return look()


class Sim:
    """A quorin-sim process behind a link, so that it can be unplugged and plugged in again."""

    def __init__(self, program, link):
        self.program = program
        self.link = link
        self.start()

    def start(self, *options):
        self.log = tempfile.NamedTemporaryFile(prefix='sim', suffix='.log', delete=False)
        self.process = subprocess.Popen([self.program, '--log-frames', '--panel', *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True)
        path = self.process.stdout.readline().strip()
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(path, self.link)

    def turn(self, block, selector, address, value):
        """A value changed at the unit's own panel, which tells the service nothing."""
        self.process.stdin.write('%d %d %d %d\n' % (block, selector, address, value))
        self.process.stdin.flush()

    def frames(self):
        with open(self.log.name) as log:
            return [line.split(' ', 1)[1].strip() for line in log if line.startswith('frame ')]

    def stop(self):
        # Unplugged first: a freed terminal number may go to another test's simulator meanwhile.
        if os.path.lexists(self.link):
            os.remove(self.link)
        self.process.kill()
        self.process.wait()
        self.process.stdin.close()
        self.process.stdout.close()
        self.log.close()


def phone(browser, width, height):
    browser.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                            {'width': width, 'height': height, 'deviceScaleFactor': 1, 'mobile': width < 600})


def chromium(width, height, language, downloads):
    options = webdriver.ChromeOptions()
    options.binary_location = '/usr/bin/chromium'
    for argument in ('--headless=new', '--no-sandbox', '--disable-gpu', '--window-size=%d,%d' % (width, height),
                     '--lang=' + language):
        options.add_argument(argument)
    options.add_experimental_option('prefs', {'download.default_directory': downloads, 'intl.accept_languages': language})
    browser = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    # A window cannot be as narrow as a phone: the phone's screen is emulated.
    phone(browser, width, height)
    return browser


def axe_violations(browser, axe):
    """What axe-core (its source given) finds against WCAG 2.2 AA on the page as it is now."""
    browser.execute_script(axe)
    return browser.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']},"
        " rules: {'target-size': {enabled: true}}}).then(r => done(r.violations.map(v =>"
        " v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))));")


def tap(browser, element):
    """A finger's tap, not a mouse's click."""
    finger = ActionBuilder(browser, mouse=PointerInput(interaction.POINTER_TOUCH, 'finger'))
    finger.pointer_action.move_to(element).pointer_down().pointer_up()
    finger.perform()
