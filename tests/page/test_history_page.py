#!/usr/bin/python3
"""A room's history on the page, in headless chromium at 360 px, against quorind and a quorin-sim
unit whose history already holds a night. Test names on the command line choose the cases."""

import datetime
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from pagetools import Sim, axe_violations, chromium, die_with_parent, free_port, tap, wait_for

QUORIND, QUORIN_SIM, SHOTS, AXE = (sys.argv.pop(1) for _ in range(4))
# Two nights ago: wholly past whenever the test runs.
NIGHT = datetime.datetime.now().astimezone().replace(hour=18, minute=0, second=0, microsecond=0) - datetime.timedelta(days=2)
VOLUMES = ('MUS volume', 'MIC volume', 'KTV volume')
CONFIG = ('[scene open]\nname.zh=开场\nMUS volume=40\n[scene quiet]\nname.zh=安静\nMUS volume=25\n'
          '[cap night]\nfrom=23:00\nto=06:00\nMUS volume=40\nMIC volume=40\nKTV volume=40\nname.zh=夜间\n')
# (minutes after 18:00, setting, old, new, actor, kind, role, cause): the schedule opens, people,
# the panel and MQTT turn up, the cap steps in and brings a panel's turn back, a scene fades.
ROWS = ([(0, s, 20, new, 'schedule', 'schedule', None, 'open') for s, new in zip(VOLUMES, (40, 45, 40))]
        + [(72, 'MIC volume', 45, 52, 'sam', 'person', 'staff', None), (150, 'MUS volume', 40, 55, 'panel', 'panel', None, None),
           (185, 'KTV volume', 40, 50, 'ada', 'person', 'admin', None), (255, 'MUS volume', 55, 60, 'mqtt', 'mqtt', None, None)]
        + [(300, s, old, 40, 'cap', 'cap', None, 'night') for s, old in zip(VOLUMES, (60, 52, 50))]
        + [(320, 'MUS volume', 40, 48, 'panel', 'panel', None, None), (320.2, 'MUS volume', 48, 40, 'cap', 'cap', None, 'night')]
        + [(390 + step / 10, s, 40 - step, 39 - step, 'ada', 'scene', 'admin', 'quiet') for step in range(15) for s in VOLUMES]
        + [(490, 'KTV volume', 25, 32, 'sam', 'person', 'staff', None)])


def fill_history(path):
    db = sqlite3.connect(path)
    db.execute('CREATE TABLE changes(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, time TEXT NOT NULL, room TEXT NOT NULL,'
               ' setting TEXT NOT NULL, old INTEGER, new INTEGER NOT NULL, actor TEXT NOT NULL, kind TEXT NOT NULL,'
               ' role TEXT, cause TEXT, request TEXT)')
    for minutes, *row in ROWS:
        at = NIGHT + datetime.timedelta(minutes=minutes)
        db.execute('INSERT INTO changes(t, time, room, setting, old, new, actor, kind, role, cause) VALUES(?,?,?,?,?,?,?,?,?,?)',
                   (int(at.timestamp() * 1000), at.isoformat(timespec='milliseconds'), 'room1', *row))
    db.commit()
    db.close()


class TestHistoryPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(AXE) as f:
            cls.axe = f.read()
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        # Stopped even when the set-up fails half way.
        cls.sim = Sim(QUORIN_SIM, os.path.join(d, 'unit1'))
        cls.addClassCleanup(cls.sim.stop)
        port = free_port()
        config = os.path.join(d, 'quorind.conf')
        with open(config, 'w') as f:
            f.write('[service]\nlisten=127.0.0.1:%d\naccounts=accounts.json\naudit=audit.log\nstate=.\n[room1]\nport=%s\n%s'
                    % (port, os.path.join(d, 'unit1'), CONFIG))
        fill_history(os.path.join(d, 'history.sqlite'))
        for args in (['ada', '--role', 'admin'], ['vic', '--role', 'viewer']):
            subprocess.run([QUORIND, '--config', config, 'user', 'add'] + args, input='venue-secret\n', text=True, check=True)
        cls.base = 'http://127.0.0.1:%d' % port
        cls.service = subprocess.Popen([QUORIND, '--config', config], preexec_fn=die_with_parent)
        cls.addClassCleanup(lambda: (cls.service.terminate(), cls.service.wait(15)))
        cls.token = None
        wait_for(lambda: cls.room1(), 10)
        wait_for(lambda: cls.room1()['state'] == 'online', 10)
        cls.browsers = []

    def tearDown(self):
        while self.browsers:
            self.browsers.pop().quit()

    @classmethod
    def call(cls, method, path, body=None):
        try:
            if cls.token is None:
                cls.token = json.loads(urllib.request.urlopen(urllib.request.Request(
                    cls.base + '/api/v1/login', data=b'{"user":"ada","password":"venue-secret"}',
                    headers={'Content-Type': 'application/json'})).read())['token']
            return json.loads(urllib.request.urlopen(urllib.request.Request(
                cls.base + '/api/v1' + path, method=method, data=body,
                headers={'Authorization': 'Bearer ' + cls.token, 'Content-Type': 'application/json'})).read())
        except OSError:
            return None

    @classmethod
    def room1(cls):
        units = cls.call('GET', '/units')
        return units and units['units'][0]

    def history_of_room1(self, user):
        browser = chromium(360, 740, 'zh-CN', self.dir.name)
        self.browsers.append(browser)
        browser.get(self.base + '/')
        wait_for(lambda: browser.find_elements(By.ID, 'user'), 10)
        browser.find_element(By.ID, 'user').send_keys(user)
        browser.find_element(By.ID, 'password').send_keys('venue-secret', Keys.ENTER)
        tap(browser, wait_for(lambda: browser.find_element(By.LINK_TEXT, 'room1'), 10))
        link = wait_for(lambda: browser.find_element(By.PARTIAL_LINK_TEXT, '更改记录'), 5)
        browser.execute_script('arguments[0].focus()', link)
        browser.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertTrue(wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, '.history li'), 10))
        return browser

    def entries(self, browser):
        return [li.text for li in browser.find_elements(By.CSS_SELECTOR, '.history li')]

    def test_timeline_and_night(self):
        admin = self.history_of_room1('ada')
        self.assertTrue(wait_for(lambda: len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot path.volume')) == 3, 5))
        self.assertTrue(any('卡拉OK 音量：25 → 32' in e and 'sam（员工）' in e for e in self.entries(admin)), self.entries(admin))
        # A change over the API comes in on top, with who made it.
        self.call('POST', '/units/room1/settings', b'{"MIC volume": 17}')
        self.assertTrue(wait_for(lambda: '话筒音量' in self.entries(admin)[0] and '→ 17' in self.entries(admin)[0], 5),
                        self.entries(admin)[:2])
        self.assertIn('ada（管理员）', self.entries(admin)[0])
        # Paged: the older rows follow, none twice, down to the night's first.
        shown = len(self.entries(admin))
        admin.find_element(By.XPATH, '//button[text()="更早的更改"]').click()
        self.assertTrue(wait_for(lambda: len(self.entries(admin)) > shown, 5))
        self.assertEqual(len(set(self.entries(admin))), len(self.entries(admin)))
        self.assertIn('定时调用 开场', self.entries(admin)[-1])
        # A past night: its cap shaded with its hours, one mark for the scene's whole fade.
        admin.execute_script("const d = document.getElementById('night-date'); d.value = arguments[0];"
                             " d.dispatchEvent(new Event('change'))", NIGHT.strftime('%Y-%m-%d'))
        legend = lambda: admin.find_element(By.CSS_SELECTOR, '.legend').text
        self.assertTrue(wait_for(lambda: '场景 安静：00:30' in legend(), 5), legend())
        self.assertIn('限制 夜间：23:00–06:00', legend())
        self.assertIn('音乐音量：开始 20，最高 60，结束 25，更改 21 次', legend())
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot .capped')), 1)
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot line.scene')), 2)
        self.assertLessEqual(admin.execute_script('return document.documentElement.scrollWidth'), 360)
        self.assertEqual(axe_violations(admin, self.axe), [])
        admin.execute_script('window.scrollTo(0, 0)')
        admin.save_screenshot(os.path.join(SHOTS, 'history-night-360x740.png'))
        # Narrowed by keyboard to what the panel did.
        for _ in range(8):
            admin.find_element(By.ID, 'history-actor').send_keys(Keys.ARROW_DOWN)
        self.assertTrue(wait_for(lambda: len(self.entries(admin)) == 2, 5), self.entries(admin))
        self.assertTrue(all('机器面板' in entry for entry in self.entries(admin)))

    def test_viewer_looks_only(self):
        viewer = self.history_of_room1('vic')
        self.assertEqual(viewer.find_elements(By.CSS_SELECTOR, '.history button'), [])
        self.assertTrue(wait_for(lambda: len(viewer.find_elements(By.CSS_SELECTOR, 'svg.plot path.volume')) == 3, 5))

    # Needs the routes of a moment and the digest's counts.
    def test_back_to_a_moment_and_counts(self):
        self.call('POST', '/units/room1/settings', b'{"MUSIC1 57Hz": 3}')
        self.call('POST', '/units/room1/settings', b'{"MUSIC1 57Hz": 5}')
        admin = self.history_of_room1('ada')
        said = lambda: admin.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="changes-heading"] .note').text
        moment = [li for li in admin.find_elements(By.CSS_SELECTOR, '.history li') if 'MUSIC1 57Hz' in li.text][1]
        for outcome in ('已恢复到', '没有不同之处，未发送任何设置'):
            moment.find_element(By.CSS_SELECTOR, 'button').click()
            dialog = wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5)
            self.assertIn('room1', dialog.text)
            self.assertIn(moment.find_element(By.TAG_NAME, 'time').get_attribute('datetime')[:19].replace('T', ' '), dialog.text)
            dialog.find_element(By.CSS_SELECTOR, '.primary').click()
            self.assertTrue(wait_for(lambda: said().startswith(outcome), 20), said())
            if outcome == '已恢复到':
                self.assertTrue(said().endswith('：MUSIC1 57Hz'), said())
        admin.find_element(By.ID, 'home').click()
        self.assertTrue(wait_for(lambda: '上次摘要以来更改' in (admin.find_element(By.CSS_SELECTOR, '.card .tag[title]').get_attribute('title') or ''), 5))


if __name__ == '__main__':
    unittest.main()
