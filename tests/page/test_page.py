#!/usr/bin/python3
"""The venue page in a real browser (headless chromium) against quorind and quorin-sim units."""

import datetime
import json
import os
import re
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from pagetools import Sim, axe_violations, chromium, die_with_parent, free_port, phone, wait_for

QUORIND = sys.argv.pop(1)
QUORIN_SIM = sys.argv.pop(1)
SHOTS = sys.argv.pop(1)
AXE = sys.argv.pop(1)
HOSTILE = '<img src=x onerror=alert(1)>'
MIC_SET = 'CD 02 06 00 01 '
WATCH_SECONDS = 2
ENGLISH_SETTING = re.compile(r'\b(MUS|MIC|KTV) volume\b|\(ok\)|no such device|\bnull\b|\bundefined\b')


class TestPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Read before anything is started, which a missing file would leave running.
        with open(AXE) as f:
            cls.axe = f.read()
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        cls.sims = {'room1': Sim(QUORIN_SIM, os.path.join(d, 'unit1')), HOSTILE: Sim(QUORIN_SIM, os.path.join(d, 'unit2'))}
        cls.port = free_port()
        cls.config = os.path.join(d, 'quorind.conf')
        with open(cls.config, 'w') as f:
            f.write('[service]\nlisten=127.0.0.1:%d\naccounts=accounts.json\naudit=audit.log\nstate=.\nwatch-seconds=%d\n'
                    % (cls.port, WATCH_SECONDS))
            for i, name in enumerate(cls.sims):
                f.write('[%s]\nport=%s\n' % (name, os.path.join(d, 'unit%d' % (i + 1))))
        for args in (['ada', '--role', 'admin'], ['sam', '--role', 'staff', '--units', 'room1'], ['vic', '--role', 'viewer']):
            subprocess.run([QUORIND, '--config', cls.config, 'user', 'add'] + args, input='venue-secret\n', text=True, check=True)
        cls.base = 'http://127.0.0.1:%d' % cls.port
        cls.start_service()
        # The second unit's approved settings are what it holds now.
        golden = os.path.join(d, 'golden.txt')
        with open(golden, 'wb') as f:
            f.write(cls.call('GET', '/units/%s/backup' % urllib.parse.quote(HOSTILE, safe='')))
        cls.stop_service()
        with open(cls.config, 'a') as f:
            f.write('golden=%s\n' % golden)
        cls.start_service()
        cls.browsers = []

    @classmethod
    def start_service(cls):
        cls.service = subprocess.Popen([QUORIND, '--config', cls.config], preexec_fn=die_with_parent)
        cls.token = None
        wait_for(lambda: cls.status('/') == 200, 10)
        wait_for(lambda: all(u['state'] == 'online' for u in json.loads(cls.call('GET', '/units'))['units']), 10)

    @classmethod
    def stop_service(cls):
        cls.service.send_signal(signal.SIGTERM)
        cls.service.wait(15)

    def tearDown(self):
        # An open page holds its connections, and the service bounds those per address.
        while self.browsers:
            self.browsers.pop().quit()

    @classmethod
    def tearDownClass(cls):
        cls.stop_service()
        for sim in cls.sims.values():
            sim.stop()

    @classmethod
    def status(cls, path):
        try:
            return urllib.request.urlopen(cls.base + path, timeout=2).status
        except Exception:
            return 0

    @classmethod
    def call(cls, method, path, body=None):
        if cls.token is None:
            cls.token = json.loads(urllib.request.urlopen(urllib.request.Request(
                cls.base + '/api/v1/login', data=b'{"user":"ada","password":"venue-secret"}',
                headers={'Content-Type': 'application/json'})).read())['token']
        token = cls.token
        return urllib.request.urlopen(urllib.request.Request(
            cls.base + '/api/v1' + path, method=method, data=body,
            headers={'Authorization': 'Bearer ' + token, 'Content-Type': 'application/json'})).read()

    def browser(self, width, height, language='zh-CN'):
        browser = chromium(width, height, language, self.dir.name)
        self.browsers.append(browser)
        return browser

    def login(self, browser, user, password='venue-secret'):
        browser.get(self.base + '/')
        wait_for(lambda: browser.find_elements(By.ID, 'user'), 10)
        browser.find_element(By.ID, 'user').send_keys(user)
        browser.find_element(By.ID, 'password').send_keys(password, Keys.ENTER)
        if password == 'venue-secret':
            self.assertTrue(wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, '.units a'), 10))

    def open_room(self, browser, name):
        browser.find_element(By.LINK_TEXT, name).click()
        return wait_for(lambda: browser.find_elements(By.ID, 'slider-MIC'), 5)[0]

    def focused(self, browser):
        return browser.execute_script('return document.activeElement')

    def note(self, browser, section):
        return browser.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="%s-heading"] .note' % section).text

    def unit(self, name='room1'):
        return next(u for u in json.loads(self.call('GET', '/units'))['units'] if u['name'] == name)

    def mic_sets(self):
        return [f for f in self.sims['room1'].frames() if f.startswith(MIC_SET)]

    def no_axe_violation(self, browser, view):
        self.assertEqual(axe_violations(browser, self.axe), [], view)

    def test_1_keyboard_alone(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        admin = self.browser(1280, 800)
        self.login(admin, 'ada')
        self.assertEqual([a.text for a in staff.find_elements(By.CSS_SELECTOR, '.units a')], ['room1'])
        # The hostile name is shown as its characters and runs nothing.
        self.assertIn(HOSTILE, [a.text for a in admin.find_elements(By.CSS_SELECTOR, '.units a')])
        self.assertEqual(admin.find_elements(By.CSS_SELECTOR, 'main img'), [])

        # A live update of the overview leaves focus on the room's link.
        link = staff.find_element(By.LINK_TEXT, 'room1')
        staff.execute_script('arguments[0].focus()', link)
        ktv = self.unit()['live']['KTV volume']
        self.call('POST', '/units/room1/settings', json.dumps({'KTV volume': (ktv + 5) % 60}).encode())
        self.assertTrue(wait_for(lambda: 'KTV %d' % ((ktv + 5) % 60) in staff.find_element(By.CSS_SELECTOR, '.bars').text, 5))
        self.assertEqual(self.focused(staff), link)

        # Opening the room by Enter puts focus on its heading and names it in the title.
        link.send_keys(Keys.ENTER)
        wait_for(lambda: staff.find_elements(By.ID, 'slider-MIC'), 5)
        self.assertEqual(self.focused(staff).text, 'room1')
        self.assertIn('room1', staff.title)
        self.open_room(admin, 'room1')

        # Tab reaches every control there is.
        for _ in range(40):
            staff.switch_to.active_element.send_keys(Keys.TAB)
            staff.execute_script('document.activeElement.dataset.reached = 1')
        missed = staff.execute_script(
            "return [...document.querySelectorAll('a[href], button:not(:disabled):not([tabindex=\"-1\"]), input:not(:disabled),"
            " select:not(:disabled)')]"
            ".filter(e => !e.dataset.reached).map(e => e.outerHTML)")
        self.assertEqual(missed, [])

        # The keys are one Tab stop, moved through with the arrow keys; moving sets nothing.
        pressed_key = staff.find_element(By.CSS_SELECTOR, '.keys [tabindex="0"]')
        pressed_key.send_keys(Keys.ARROW_RIGHT)
        self.assertEqual(self.focused(staff).get_attribute('tabindex'), '0')
        self.assertNotEqual(self.focused(staff), pressed_key)
        self.assertEqual(len(staff.find_elements(By.CSS_SELECTOR, '.keys [tabindex="0"]')), 1)

        # Three presses of → reach the unit as +3, in at most three sets, focus staying put.
        slider = staff.find_element(By.ID, 'slider-MIC')
        before = int(slider.get_attribute('value'))
        sets = len(self.mic_sets())
        staff.execute_script('arguments[0].focus()', slider)
        pressed = time.time()
        for _ in range(3):
            slider.send_keys(Keys.ARROW_RIGHT)
        frame = MIC_SET + '%02X' % (before + 3)
        self.assertTrue(wait_for(lambda: frame in self.mic_sets(), 5), self.mic_sets()[-5:])
        started = time.time()
        self.assertTrue(wait_for(lambda: admin.find_element(By.ID, 'slider-MIC').get_attribute('value') == str(before + 3), 2))
        print('second page showed +3 %.0f ms after the frame, %.0f ms after the first press, in %d sets'
              % ((time.time() - started) * 1000, (time.time() - pressed) * 1000, len(self.mic_sets()) - sets))
        self.assertLessEqual(len(self.mic_sets()) - sets, 3)
        self.assertEqual(self.focused(staff), slider)
        self.assertTrue(wait_for(lambda: self.unit()['live']['MIC volume'] == before + 3, 5))

        # The same for mute and the effect list; a live update meanwhile moves nothing.
        mute = staff.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="mute-heading"] button')
        was = mute.get_attribute('aria-pressed')
        mute.send_keys(' ')
        mute.send_keys(' ')
        self.assertEqual(self.focused(staff), mute)
        self.assertTrue(wait_for(lambda: self.note(staff, 'mute'), 5))
        self.assertEqual(mute.get_attribute('aria-pressed'), was)
        program = staff.find_element(By.ID, 'program')
        self.call('POST', '/units/room1/settings', json.dumps({'program': 'KTV1'}).encode())
        self.assertTrue(wait_for(lambda: program.get_attribute('value') == 'KTV1', 5))
        program.send_keys(Keys.ARROW_DOWN)
        program.send_keys(Keys.ARROW_DOWN)
        self.assertTrue(wait_for(lambda: self.unit()['live']['program'] == 20, 5))
        self.assertEqual(self.focused(staff), program)
        self.call('POST', '/units/room1/settings', json.dumps({'KTV volume': ktv}).encode())
        self.assertTrue(wait_for(lambda: staff.find_element(By.ID, 'slider-KTV').get_attribute('value') == str(ktv), 5))
        self.assertEqual(self.focused(staff), program)
        staff.execute_script('window.scrollTo(0, 0)')
        staff.save_screenshot(os.path.join(SHOTS, 'room-360x740.png'))

        # The −/+ buttons step by one.
        staff.find_element(By.CSS_SELECTOR, '[aria-label="话筒音量 MIC −1"]').click()
        self.assertTrue(wait_for(lambda: self.unit()['live']['MIC volume'] == before + 2, 5))

        # Staff has no restore controls, and a forged change without the token is refused.
        self.assertEqual(staff.find_elements(By.ID, 'restore-file'), [])
        sets = lambda: [f for f in self.sims['room1'].frames() if f.startswith('CD 02')]
        frames = len(sets())
        status = staff.execute_async_script(
            "const done = arguments[0]; fetch('/api/v1/units/room1/settings', {method: 'POST', credentials: 'same-origin',"
            " body: JSON.stringify({'MIC volume': 3})}).then(r => done(r.status));")
        self.assertEqual(status, 403)
        self.assertEqual(len(sets()), frames)

        # The admin downloads the backup the API gives, byte for byte.
        admin.find_element(By.PARTIAL_LINK_TEXT, '下载备份').click()
        downloaded = os.path.join(self.dir.name, 'room1.txt')
        self.assertTrue(wait_for(lambda: os.path.exists(downloaded) and os.path.getsize(downloaded) > 0, 10))
        with open(downloaded, 'rb') as f:
            self.assertEqual(f.read(), self.call('GET', '/units/room1/backup'))

    def test_2_words_a_person_reads(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        self.open_room(staff, 'room1')
        slider = staff.find_element(By.ID, 'slider-MIC')
        self.assertEqual(staff.find_element(By.CSS_SELECTOR, 'label[for="slider-MIC"]').text, '话筒音量 MIC')
        self.assertRegex(slider.get_attribute('aria-valuetext'), r'^\d+，最大 \d+$')
        slider.send_keys(Keys.ARROW_LEFT)
        self.assertTrue(wait_for(lambda: '已设为' in self.note(staff, 'volumes'), 5))
        # Every name a control has holds the words it shows, and no English of the service shows.
        names = staff.execute_script(
            "return [...document.querySelectorAll('main button')].filter(b => b.hasAttribute('aria-label'))"
            ".filter(b => !b.getAttribute('aria-label').includes(b.textContent)).map(b => b.outerHTML)")
        self.assertEqual(names, [])
        self.assertIn('原调', staff.find_element(By.CSS_SELECTOR, '.keys').text)
        self.assertIn('卡拉OK 回声 1', staff.find_element(By.ID, 'program').text)
        self.assertIsNone(ENGLISH_SETTING.search(staff.find_element(By.TAG_NAME, 'body').text))
        # The message beside the controls goes once its while is over.
        self.assertTrue(wait_for(lambda: self.note(staff, 'volumes') == '', 8))

        # A wrong password is said in words, and so is a settings file that is not one.
        stranger = self.browser(360, 740)
        self.login(stranger, 'sam', 'wrong')
        self.assertTrue(wait_for(lambda: '用户名或密码错误' in stranger.find_element(By.CSS_SELECTOR, 'form .note').text, 10))
        admin = self.browser(1280, 800)
        self.login(admin, 'ada')
        self.open_room(admin, 'room1')
        bad = os.path.join(self.dir.name, 'bad.txt')
        with open(bad, 'w') as f:
            f.write('hello\n')
        admin.find_element(By.ID, 'restore-file').send_keys(bad)
        admin.find_element(By.XPATH, '//button[text()="上传并恢复"]').click()
        # A restore asks first, naming the room; Cancel sends nothing.
        dialog = wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5)
        self.assertIn('room1', dialog.text)
        self.assertEqual(self.focused(admin).text, '取消', 'a confirmation opens on its safe choice')
        self.no_axe_violation(admin, 'confirmation')
        dialog.find_element(By.XPATH, './/button[text()="取消"]').click()
        self.assertEqual(self.note(admin, 'admin'), '')
        admin.find_element(By.XPATH, '//button[text()="上传并恢复"]').click()
        wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5).find_element(By.CSS_SELECTOR, '.primary').click()
        self.assertTrue(wait_for(lambda: '配置文件' in self.note(admin, 'admin'), 10), self.note(admin, 'admin'))
        self.assertNotIn('数值无效', self.note(admin, 'admin'))
        # The audit log shows each time as the service gives it, in words.
        admin.find_element(By.XPATH, '//button[text()="查看"]').click()
        entries = wait_for(lambda: admin.find_elements(By.CSS_SELECTOR, '.audit li'), 5)
        self.assertIn(json.loads(self.call('GET', '/audit?limit=1'))['entries'][0]['time'].replace('T', ' '), entries[0].text)
        self.assertIsNone(ENGLISH_SETTING.search(entries[0].text))

        # The overview shows a muted room and has room for four rooms on a 360×640 phone.
        self.call('POST', '/units/room1/settings', b'{"mute": "ON"}')
        phone(admin, 360, 640)
        admin.find_element(By.ID, 'home').click()
        self.assertTrue(wait_for(lambda: '已静音' in admin.find_element(By.CSS_SELECTOR, '.units').text, 5))
        first = admin.find_element(By.CSS_SELECTOR, '.card').rect
        self.assertLessEqual(first['y'] + 4 * (first['height'] + 8), 640)
        admin.save_screenshot(os.path.join(SHOTS, 'overview-360x640.png'))
        self.no_axe_violation(admin, 'overview with a muted room')
        self.call('POST', '/units/room1/settings', b'{"mute": "OFF"}')
        # A viewer's room says it is read only; nothing overflows at 320 px.
        viewer = self.browser(320, 640)
        self.login(viewer, 'vic')
        self.open_room(viewer, 'room1')
        self.assertIn('只读', viewer.find_element(By.CSS_SELECTOR, '.room-state').text)
        for browser in (viewer, admin):
            phone(browser, 320, 640)
            self.assertLessEqual(browser.execute_script('return document.documentElement.scrollWidth'), 320)
        # The focus ring stands out 3:1 against the page.
        viewer.switch_to.active_element.send_keys(Keys.SHIFT, Keys.TAB)
        ring = viewer.execute_script(
            "const s = getComputedStyle(document.activeElement); return s.outlineStyle + ' ' + s.outlineColor")
        self.assertTrue(ring.startswith('solid'), ring)
        self.assertGreaterEqual(contrast(ring, 'rgb(246, 246, 244)'), 3, ring)

    def test_3_offline_room_and_refused_change(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        slider = self.open_room(staff, 'room1')
        before = slider.get_attribute('value')
        # The unit stops answering while the page still thinks it live: the change is refused
        # and the slider goes back to the unit's value, with the reason beside it.
        sim = self.sims['room1']
        sim.process.send_signal(signal.SIGSTOP)
        try:
            slider.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
            # Slow, it is said to be on its way first.
            self.assertTrue(wait_for(lambda: '发给机器' in self.note(staff, 'volumes'), 5))
            self.assertTrue(wait_for(lambda: self.note(staff, 'volumes') and '发给机器' not in self.note(staff, 'volumes'), 15))
            self.assertTrue(wait_for(lambda: slider.get_attribute('value') == before, 5))
            refused = self.note(staff, 'volumes')
            self.assertIsNone(ENGLISH_SETTING.search(refused))
            # Offline: said at the room's top, every control disabled.
            self.assertTrue(wait_for(lambda: '离线' in staff.find_element(By.CSS_SELECTOR, '.notice').text, 15))
            self.assertEqual(staff.find_elements(By.CSS_SELECTOR, 'main section button:enabled, main input:enabled'), [])
            staff.execute_script('window.scrollTo(0, 0)')
            staff.save_screenshot(os.path.join(SHOTS, 'room-offline-360x740.png'))
        finally:
            sim.process.send_signal(signal.SIGCONT)
        sim.stop()
        sim.start()
        self.assertTrue(wait_for(lambda: staff.find_element(By.CSS_SELECTOR, '.state').text == '在线', 15))
        self.assertFalse(staff.find_element(By.CSS_SELECTOR, '.notice').is_displayed())
        # Back online, the service reads the unit again first; the room is usable once it is done.
        self.assertTrue(wait_for(lambda: self.unit()['state'] == 'online', 15))
        self.assertTrue(wait_for(lambda: slider.is_enabled(), 5))
        slider.send_keys(Keys.ARROW_LEFT)
        self.assertTrue(wait_for(lambda: '已设为' in self.note(staff, 'volumes'), 5))

    def test_4_english(self):
        english = self.browser(360, 740, 'en-US')
        english.get(self.base + '/')
        self.assertTrue(wait_for(lambda: english.find_element(By.ID, 'login-heading').text == 'Log in', 10))
        self.no_axe_violation(english, 'login in English')
        self.login(english, 'sam')
        self.open_room(english, 'room1')
        self.assertEqual(english.find_element(By.CSS_SELECTOR, 'label[for="slider-MIC"]').text, 'Microphone volume MIC')
        self.assertIn('original key', english.find_element(By.CSS_SELECTOR, '.keys').text)
        self.assertEqual(english.execute_script('return document.documentElement.lang'), 'en')
        self.no_axe_violation(english, 'room in English')
        mic = english.find_element(By.ID, 'slider-MIC')
        self.assertTrue(wait_for(lambda: mic.is_displayed() and mic.is_enabled(), 10))
        mic.send_keys(Keys.ARROW_LEFT)
        self.assertTrue(wait_for(lambda: 'set to' in self.note(english, 'volumes'), 5))
        # A switch of language words again what is on screen.
        english.find_element(By.CSS_SELECTOR, '#language button').click()
        self.assertTrue(wait_for(lambda: english.find_elements(By.CSS_SELECTOR, 'label[for="slider-MIC"]'), 5))
        self.assertEqual(english.find_element(By.CSS_SELECTOR, 'label[for="slider-MIC"]').text, '话筒音量 MIC')
        self.assertIn('已设为', self.note(english, 'volumes'))

    def test_5_no_axe_violation_on_any_view(self):
        for user in ('sam', 'vic', 'ada'):
            browser = self.browser(360, 740)
            browser.get(self.base + '/')
            wait_for(lambda: browser.find_elements(By.ID, 'user'), 10)
            if user == 'sam':
                self.no_axe_violation(browser, 'login')
            self.login(browser, user)
            self.no_axe_violation(browser, user + ' overview')
            self.open_room(browser, 'room1')
            if user == 'ada':
                browser.find_element(By.XPATH, '//button[text()="查看"]').click()
                wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, '.audit li'), 5)
            self.no_axe_violation(browser, user + ' room')
            browser.quit()
            self.browsers.remove(browser)

    def test_6_service_stopped_and_started(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        self.open_room(staff, 'room1')
        self.stop_service()
        started = time.time()
        banner = staff.find_element(By.ID, 'banner')
        self.assertTrue(wait_for(lambda: banner.is_displayed(), 5))
        print('banner %.0f ms after the service stopped' % ((time.time() - started) * 1000))
        self.assertIn('状态未知', staff.find_element(By.CSS_SELECTOR, '.state').text)
        self.assertEqual(staff.find_elements(By.CSS_SELECTOR, 'main section button:enabled, main input:enabled'), [])
        self.no_axe_violation(staff, 'service gone')
        staff.save_screenshot(os.path.join(SHOTS, 'service-gone-360x740.png'))
        self.start_service()
        # The session outlives the restart: the page comes back to the room without a login.
        self.assertTrue(wait_for(lambda: not banner.is_displayed(), 10), 'the banner stays')
        self.assertTrue(wait_for(lambda: staff.find_elements(By.ID, 'slider-MIC'), 5), 'logged out by the restart')
        self.assertTrue(wait_for(lambda: staff.find_element(By.ID, 'slider-MIC').is_enabled(), 10))

    def test_7_drift_badge_follows_repair(self):
        admin = self.browser(1280, 800)
        self.login(admin, 'ada')
        hostile = urllib.parse.quote(HOSTILE, safe='')
        self.call('POST', '/units/%s/settings' % hostile, b'{"MUSIC1 57Hz": 3}')
        card = lambda: next(c for c in admin.find_elements(By.CSS_SELECTOR, '.card') if HOSTILE in c.text)
        self.assertTrue(wait_for(lambda: '偏离批准的设置 1 项' in card().text, 10), 'no badge for an admin\'s own change')
        self.open_room(admin, HOSTILE)
        admin.find_element(By.XPATH, '//button[text()="恢复批准的设置"]').click()
        dialog = wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5)
        self.assertIn(HOSTILE, dialog.text)
        dialog.find_element(By.CSS_SELECTOR, '.primary').click()
        self.assertTrue(wait_for(lambda: '1 项' in self.note(admin, 'admin'), 20), self.note(admin, 'admin'))
        self.assertTrue(wait_for(lambda: '偏离' not in admin.find_element(By.CSS_SELECTOR, '.room-state').text, 10))
        admin.find_element(By.XPATH, '//button[text()="检查偏离"]').click()
        self.assertTrue(wait_for(lambda: self.note(admin, 'admin') == '没有偏离', 20))
        self.assertEqual(self.unit(HOSTILE)['drift'], 0)

    def test_8_hung_service(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        slider = self.open_room(staff, 'room1')
        before = slider.get_attribute('value')
        banner = staff.find_element(By.ID, 'banner')
        # A hung process or a silent network: nothing ends the connection, the silence says it.
        self.service.send_signal(signal.SIGSTOP)
        try:
            stopped = time.time()
            slider.send_keys(Keys.ARROW_RIGHT)
            self.assertTrue(wait_for(lambda: banner.is_displayed(), 5))
            print('banner %.0f ms after the service hung' % ((time.time() - stopped) * 1000))
            # The change never answered is put back and said.
            self.assertTrue(wait_for(lambda: '撤回' in self.note(staff, 'volumes'), 5))
            self.assertEqual(slider.get_attribute('value'), before)
        finally:
            self.service.send_signal(signal.SIGCONT)
        self.assertTrue(wait_for(lambda: not banner.is_displayed(), 10))
        self.assertTrue(wait_for(lambda: self.focused(staff) == slider, 5), 'focus not back on the slider')
        # The request the service reads on waking is past its deadline: the unit never gets it.
        self.call('POST', '/units/room1/settings', b'{"mute": "OFF"}')
        self.assertEqual(self.unit()['live']['MIC volume'], int(before))

    def test_9_unmute_elsewhere(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        slider = self.open_room(staff, 'room1')
        staff.execute_script('arguments[0].focus()', slider)
        self.call('POST', '/units/room1/settings', b'{"mute": "ON"}')
        staff.execute_script(
            "window.greyed = false; new MutationObserver(() => { if (document.querySelector('#slider-MIC:disabled'))"
            " window.greyed = true; }).observe(document.body, {subtree: true, attributes: true, childList: true})")
        # The unit's pause after an unmute is the unit's, not an operation that takes the room.
        self.call('POST', '/units/room1/settings', b'{"mute": "OFF"}')
        self.assertFalse(wait_for(lambda: staff.execute_script('return window.greyed'), 3))
        self.assertEqual(self.focused(staff), slider)

    def test_a_five_pages_of_one_login(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        first = staff.current_window_handle
        for _ in range(4):
            staff.switch_to.new_window('tab')
            staff.get(self.base + '/')
            self.assertTrue(wait_for(lambda: staff.find_elements(By.CSS_SELECTOR, '.units a'), 10))
        banner = staff.find_element(By.ID, 'banner')
        self.assertTrue(wait_for(lambda: '页面太多' in banner.text, 10), banner.text)
        self.no_axe_violation(staff, 'too many pages')
        fifth = staff.current_window_handle
        staff.switch_to.window(first)
        staff.close()
        staff.switch_to.window(fifth)
        closed = time.time()
        self.assertTrue(wait_for(lambda: not banner.is_displayed(), 5))
        print('a closed page\'s place taken %.0f ms later' % ((time.time() - closed) * 1000))


    def test_d_own_change_on_a_slow_line(self):
        sim = self.sims['room1']
        sim.stop()
        sim.start('--line-time')
        try:
            self.assertTrue(wait_for(lambda: self.unit()['state'] == 'online', 15))
            staff = self.browser(360, 740)
            self.login(staff, 'sam')
            self.open_room(staff, 'room1')
            staff.execute_script(
                "window.others = false; new MutationObserver(() => { if (document.querySelector('.notice:not([hidden])'))"
                " window.others = true; }).observe(document.body, {subtree: true, attributes: true, childList: true})")
            mute = staff.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="mute-heading"] button')
            self.call('POST', '/units/room1/settings', b'{"mute": "ON"}')
            self.assertTrue(wait_for(lambda: mute.get_attribute('aria-pressed') == 'true', 5))
            # One's own unmute waits out the unit's pause behind a slow line: over a second.
            started = time.time()
            mute.send_keys(' ')
            self.assertTrue(wait_for(lambda: '正在' in self.note(staff, 'mute'), 5), self.note(staff, 'mute'))
            self.assertTrue(wait_for(lambda: '正在' not in self.note(staff, 'mute'), 20))
            print('an own unmute on a slow line answered in %.0f ms' % ((time.time() - started) * 1000))
            self.assertEqual(self.unit()['live']['mute'], 0)
            self.assertFalse(staff.execute_script('return window.others'), 'called another operation')
        finally:
            sim.stop()
            sim.start()
            wait_for(lambda: self.unit()['state'] == 'online', 15)

    def test_c_scenes_by_their_names_and_from_a_reload(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        self.open_room(staff, 'room1')
        self.assertEqual(self.scene_buttons(staff), [])
        with open(self.config, 'a') as f:
            f.write('[scene quiet]\nunits=room1\nstaff=true\nname.zh=安静\nname.en=Quiet\nMUS volume=20\n')
        reloaded = time.time()
        self.service.send_signal(signal.SIGHUP)
        # Offered at once on the open room, in the page's language, without a reload.
        self.assertTrue(wait_for(lambda: self.scene_buttons(staff) == ['调用 安静'], 5), self.scene_buttons(staff))
        print('a reloaded scene on the open page %.0f ms after SIGHUP' % ((time.time() - reloaded) * 1000))
        staff.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="scenes-heading"] button').click()
        self.assertTrue(wait_for(lambda: self.note(staff, 'scenes') == '已调用场景 安静', 10), self.note(staff, 'scenes'))
        self.no_axe_violation(staff, 'scene from a reload')

    def test_e_staff_open_and_close_a_room(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        self.open_room(staff, 'room1')
        staff.find_element(By.ID, 'session-party').send_keys('王先生 6 人')
        # A time field's keys differ with the browser's locale: its value is set as a picker sets it.
        staff.execute_script("arguments[0].value = '23:30'", staff.find_element(By.ID, 'session-until'))
        staff.find_element(By.XPATH, '//button[text()="开房"]').click()
        self.assertTrue(wait_for(lambda: self.note(staff, 'session') == '已开房', 10), self.note(staff, 'session'))
        state = staff.find_element(By.CSS_SELECTOR, '.session-state')
        self.assertTrue(wait_for(lambda: state.text == '使用中：王先生 6 人，至 23:30', 5), state.text)
        self.assertEqual(self.unit()['session']['by'], 'sam')
        self.assertEqual(self.focused(staff).text, '关房')
        self.no_axe_violation(staff, 'room in use')
        staff.save_screenshot(os.path.join(SHOTS, 'room-in-use-360x740.png'))
        staff.find_element(By.XPATH, '//button[text()="关房"]').click()
        staff.find_element(By.XPATH, '//dialog//button[text()="关闭 room1"]').click()
        self.assertTrue(wait_for(lambda: self.note(staff, 'session') == '已关房，房间已复位', 10), self.note(staff, 'session'))
        self.assertEqual(self.unit()['session']['state'], 'idle')

    def scene_buttons(self, browser):
        return [b.text for b in browser.find_elements(By.CSS_SELECTOR, 'section[aria-labelledby="scenes-heading"] button')]

    def test_b_panel_change_on_an_uncapped_room(self):
        staff = self.browser(360, 740)
        self.login(staff, 'sam')
        slider = self.open_room(staff, 'room1')
        turned = (int(slider.get_attribute('value')) + 7) % 60
        self.sims['room1'].turn(0x06, 0, 1, turned)
        started = time.time()
        self.assertTrue(wait_for(lambda: slider.get_attribute('value') == str(turned), 3 * WATCH_SECONDS))
        print('a panel change on the page %.0f ms later, watch-seconds=%d' % ((time.time() - started) * 1000, WATCH_SECONDS))

    def test_f_usage_report_on_a_phone(self):
        write_evenings(os.path.join(self.dir.name, 'history.sqlite'), ['room1', HOSTILE])
        admin = self.browser(360, 740)
        self.login(admin, 'ada')
        admin.find_element(By.CSS_SELECTOR, 'a[href="#/report"]').click()
        self.assertTrue(wait_for(lambda: len(admin.find_elements(By.CSS_SELECTOR, 'svg.chart')) == 2, 10))
        # A bar a day, the longest evening the tallest; each figure in the table.
        bars = admin.find_elements(By.CSS_SELECTOR, 'svg.chart')[0].find_elements(By.CSS_SELECTOR, 'rect.bar')
        heights = [float(bar.get_attribute('height')) for bar in bars]
        self.assertEqual((len(heights), heights.index(max(heights))), (7, 1))
        first = admin.find_elements(By.CSS_SELECTOR, 'table.report')[0]
        cells = [cell.text for cell in first.find_elements(By.CSS_SELECTOR, 'tbody tr')[1].find_elements(By.TAG_NAME, 'td')]
        self.assertEqual(cells[:4] + cells[-1:], ['5', '1', '0', '1', '1 (限制 1)'])
        self.assertEqual(admin.find_elements(By.CSS_SELECTOR, 'section h3')[1].text, HOSTILE)
        self.assertLessEqual(admin.execute_script('return document.documentElement.scrollWidth'), 360)
        admin.save_screenshot(os.path.join(SHOTS, 'report-360x740.png'))
        self.no_axe_violation(admin, 'report')
        # In English the same days, worded again once the view is drawn anew.
        admin.find_element(By.CSS_SELECTOR, '#language button').click()
        self.assertTrue(wait_for(lambda: any('Hours in use' in table.text
                                             for table in admin.find_elements(By.CSS_SELECTOR, 'table.report')), 10))
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.chart rect.bar')), 14)


# Each room's evening, one a day for the week up to yesterday: when it opened and how long it ran.
# The report shows the last six of them, and today.
EVENINGS = [(19, 3.5), (20, 2), (18, 5), (21, 1.5), (19, 4), (20, 3), (19, 2.5)]


def write_evenings(history, rooms):
    """Sessions and a cap's change for each evening of the week, at the venue's local times."""
    today = datetime.date.today()
    with sqlite3.connect(history, timeout=10) as db:
        for room in rooms:
            for back, (hour, hours) in zip(range(7, 0, -1), EVENINGS):
                start = datetime.datetime.combine(today - datetime.timedelta(days=back), datetime.time(hour)).astimezone()
                end = start + datetime.timedelta(hours=hours)
                for time, event in ((start, 'session-open'), (end, 'session-close')):
                    db.execute('INSERT INTO room_events(t, time, room, event, detail) VALUES(?, ?, ?, ?, ?)',
                               (int(time.timestamp() * 1000), time.isoformat(timespec='milliseconds'), room, event, 'guests'))
                cap = start + datetime.timedelta(minutes=30)
                db.execute('INSERT INTO changes(t, time, room, setting, old, new, actor, kind, cause)'
                           ' VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)', (int(cap.timestamp() * 1000),
                           cap.isoformat(timespec='milliseconds'), room, 'MUS volume', 70, 50, 'cap', 'cap', 'night'))


def contrast(first, second):
    def luminance(color):
        channels = [int(c) / 255 for c in re.findall(r'\d+', color)[:3]]
        channels = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channels]
        return 0.2126 * channels[0] + 0.7152 * channels[1] + 0.0722 * channels[2]
    low, high = sorted((luminance(first), luminance(second)))
    return (high + 0.05) / (low + 0.05)


if __name__ == '__main__':
    unittest.main()
