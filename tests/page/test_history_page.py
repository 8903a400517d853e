#!/usr/bin/python3
"""A room's history on the page, in headless chromium at a phone's width, against quorind and a
quorin-sim unit whose history already holds a night: the schedule, people, the panel, MQTT, a cap
stepping in and a scene's fade. Test names on the command line choose the cases."""

import datetime
import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.actions import interaction
from selenium.webdriver.common.actions.action_builder import ActionBuilder
from selenium.webdriver.common.actions.pointer_input import PointerInput
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from pagetools import Sim, chromium, die_with_parent, free_port, wait_for

QUORIND = sys.argv.pop(1)
QUORIN_SIM = sys.argv.pop(1)
SHOTS = sys.argv.pop(1)
AXE = sys.argv.pop(1)
# Two nights ago: wholly past whenever the test runs.
NIGHT = datetime.datetime.now().astimezone().replace(hour=18, minute=0, second=0, microsecond=0) - datetime.timedelta(days=2)
SCENES = ('[scene open]\nunits=*\nname.zh=开场\nname.en=Opening\nMUS volume=40\nMIC volume=45\nKTV volume=40\n'
          '[scene quiet]\nunits=*\nname.zh=安静\nname.en=Quiet\nMUS volume=25\nMIC volume=25\nKTV volume=25\n'
          '[cap night]\nfrom=23:00\nto=06:00\nunits=*\nMUS volume=40\nMIC volume=40\nKTV volume=40\nname.zh=夜间\nname.en=Night\n')


def night_rows():
    """(minutes after 18:00, setting, old, new, actor, kind, role, cause): a night at a venue."""
    rows = [(0, s, 20, new, 'schedule', 'schedule', None, 'open') for s, new in (('MUS volume', 40), ('MIC volume', 45), ('KTV volume', 40))]
    rows += [(72, 'MIC volume', 45, 52, 'sam', 'person', 'staff', None),
             (150, 'MUS volume', 40, 55, 'panel', 'panel', None, None),
             (185, 'KTV volume', 40, 50, 'ada', 'person', 'admin', None),
             (255, 'MUS volume', 55, 60, 'mqtt', 'mqtt', None, None)]
    rows += [(300, s, old, 40, 'cap', 'cap', None, 'night') for s, old in (('MUS volume', 60), ('MIC volume', 52), ('KTV volume', 50))]
    rows += [(320, 'MUS volume', 40, 48, 'panel', 'panel', None, None), (320.2, 'MUS volume', 48, 40, 'cap', 'cap', None, 'night')]
    # The quiet scene fades a step at a time: many rows, one recall.
    rows += [(390 + step / 10, s, 40 - step, 39 - step, 'ada', 'scene', 'admin', 'quiet')
             for step in range(15) for s in ('MUS volume', 'MIC volume', 'KTV volume')]
    rows += [(490, 'KTV volume', 25, 32, 'sam', 'person', 'staff', None)]
    return rows


def fill_history(path):
    db = sqlite3.connect(path)
    db.execute('CREATE TABLE changes(id INTEGER PRIMARY KEY, t INTEGER NOT NULL, time TEXT NOT NULL, room TEXT NOT NULL,'
               ' setting TEXT NOT NULL, old INTEGER, new INTEGER NOT NULL, actor TEXT NOT NULL, kind TEXT NOT NULL,'
               ' role TEXT, cause TEXT, request TEXT)')
    for minutes, setting, old, new, actor, kind, role, cause in night_rows():
        at = NIGHT + datetime.timedelta(minutes=minutes)
        db.execute('INSERT INTO changes(t, time, room, setting, old, new, actor, kind, role, cause) VALUES(?,?,?,?,?,?,?,?,?,?)',
                   (int(at.timestamp() * 1000), at.isoformat(timespec='milliseconds'), 'room1', setting, old, new,
                    actor, kind, role, cause))
    db.commit()
    db.close()


class TestHistoryPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(AXE) as f:
            cls.axe = f.read()
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        cls.sim = Sim(QUORIN_SIM, os.path.join(d, 'unit1'))
        port = free_port()
        config = os.path.join(d, 'quorind.conf')
        with open(config, 'w') as f:
            f.write('[service]\nlisten=127.0.0.1:%d\naccounts=accounts.json\naudit=audit.log\nstate=.\n[room1]\nport=%s\n%s'
                    % (port, os.path.join(d, 'unit1'), SCENES))
        fill_history(os.path.join(d, 'history.sqlite'))
        for args in (['ada', '--role', 'admin'], ['vic', '--role', 'viewer']):
            subprocess.run([QUORIND, '--config', config, 'user', 'add'] + args, input='venue-secret\n', text=True, check=True)
        cls.base = 'http://127.0.0.1:%d' % port
        cls.service = subprocess.Popen([QUORIND, '--config', config], preexec_fn=die_with_parent)
        cls.token = None
        wait_for(lambda: cls.call('GET', '/units'), 10)
        wait_for(lambda: json.loads(cls.call('GET', '/units'))['units'][0]['state'] == 'online', 10)
        cls.browsers = []

    @classmethod
    def tearDownClass(cls):
        cls.service.terminate()
        cls.service.wait(15)
        cls.sim.stop()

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
            return urllib.request.urlopen(urllib.request.Request(
                cls.base + '/api/v1' + path, method=method, data=body,
                headers={'Authorization': 'Bearer ' + cls.token, 'Content-Type': 'application/json'})).read()
        except OSError:
            return None

    def history_of_room1(self, user):
        browser = chromium(360, 740, 'zh-CN', self.dir.name)
        self.browsers.append(browser)
        browser.get(self.base + '/')
        wait_for(lambda: browser.find_elements(By.ID, 'user'), 10)
        browser.find_element(By.ID, 'user').send_keys(user)
        browser.find_element(By.ID, 'password').send_keys('venue-secret', Keys.ENTER)
        self.tap(browser, wait_for(lambda: browser.find_element(By.LINK_TEXT, 'room1'), 10))
        # From the room by keyboard: the link is a Tab stop like any other.
        link = wait_for(lambda: browser.find_element(By.PARTIAL_LINK_TEXT, '更改记录'), 5)
        browser.execute_script('arguments[0].focus()', link)
        browser.switch_to.active_element.send_keys(Keys.ENTER)
        self.assertTrue(wait_for(lambda: browser.find_elements(By.CSS_SELECTOR, '.history li'), 10))
        return browser

    def tap(self, browser, element):
        finger = ActionBuilder(browser, mouse=PointerInput(interaction.POINTER_TOUCH, 'finger'))
        finger.pointer_action.move_to(element).pointer_down().pointer_up()
        finger.perform()

    def entries(self, browser):
        return [li.text for li in browser.find_elements(By.CSS_SELECTOR, '.history li')]

    def show_night(self, browser, day):
        browser.execute_script("const d = document.getElementById('night-date'); d.value = arguments[0];"
                               " d.dispatchEvent(new Event('change'))", day.strftime('%Y-%m-%d'))

    def no_axe_violation(self, browser, view):
        browser.execute_script(self.axe)
        found = browser.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']},"
            " rules: {'target-size': {enabled: true}}}).then(r => done(r.violations.map(v =>"
            " v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))));")
        self.assertEqual(found, [], view)

    def test_timeline_and_night(self):
        admin = self.history_of_room1('ada')
        # Each change with who or what made it, in words; the latest night's plot is drawn.
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot path.volume')), 3)
        self.assertTrue(any('卡拉OK 音量：25 → 32' in e and 'sam（员工）' in e for e in self.entries(admin)), self.entries(admin))
        # A change over the API appears on top as it is made.
        self.call('POST', '/units/room1/settings', b'{"MIC volume": 17}')
        self.assertTrue(wait_for(lambda: '话筒音量' in self.entries(admin)[0] and '→ 17' in self.entries(admin)[0], 5),
                        self.entries(admin)[:2])
        self.assertIn('ada（管理员）', self.entries(admin)[0])
        # Paged: the older rows follow, none twice.
        shown = len(self.entries(admin))
        admin.find_element(By.XPATH, '//button[text()="更早的更改"]').click()
        self.assertTrue(wait_for(lambda: len(self.entries(admin)) > shown, 5))
        self.assertEqual(len(set(self.entries(admin))), len(self.entries(admin)))
        self.assertIn('定时调用 开场', self.entries(admin)[-1])
        self.assertFalse(admin.find_element(By.XPATH, '//button[text()="更早的更改"]').is_displayed())
        # A past night: its cap shaded and named with its hours, one mark for the scene's whole fade.
        self.show_night(admin, NIGHT)
        legend = lambda: admin.find_element(By.CSS_SELECTOR, '.legend').text
        self.assertTrue(wait_for(lambda: '场景 安静：00:30' in legend(), 5), legend())
        self.assertIn('限制 夜间：23:00–06:00', legend())
        self.assertIn('音乐音量：开始 20，最高 60，结束 25，更改 21 次', legend())
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot .capped')), 1)
        self.assertEqual(len(admin.find_elements(By.CSS_SELECTOR, 'svg.plot line.scene')), 2)
        self.assertLessEqual(admin.execute_script('return document.documentElement.scrollWidth'), 360)
        self.no_axe_violation(admin, 'a room\'s history')
        admin.execute_script('window.scrollTo(0, 0)')
        admin.save_screenshot(os.path.join(SHOTS, 'history-night-360x740.png'))

        # Filtered by what did it, chosen by keyboard.
        choose = admin.find_element(By.ID, 'history-actor')
        for _ in range(8):
            choose.send_keys(Keys.ARROW_DOWN)
        self.assertTrue(wait_for(lambda: len(self.entries(admin)) == 2, 5), self.entries(admin))
        self.assertTrue(all('机器面板' in entry for entry in self.entries(admin)))

    def test_viewer_looks_only(self):
        viewer = self.history_of_room1('vic')
        self.assertEqual(viewer.find_elements(By.CSS_SELECTOR, '.history button'), [])
        self.assertEqual(len(viewer.find_elements(By.CSS_SELECTOR, 'svg.plot path.volume')), 3)

    # Needs the moments and digest routes.
    def test_back_to_a_moment_and_counts(self):
        self.call('POST', '/units/room1/settings', b'{"MIC volume": 11}')
        self.call('POST', '/units/room1/settings', b'{"MIC volume": 12, "KTV volume": 13}')
        admin = self.history_of_room1('ada')
        moment = next(li for li in admin.find_elements(By.CSS_SELECTOR, '.history li') if '→ 11' in li.text)
        moment.find_element(By.CSS_SELECTOR, 'button').click()
        dialog = wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5)
        self.assertIn('room1', dialog.text)
        self.assertIn(moment.find_element(By.TAG_NAME, 'time').get_attribute('datetime')[:19].replace('T', ' '), dialog.text)
        dialog.find_element(By.CSS_SELECTOR, '.primary').click()
        said = lambda: admin.find_element(By.CSS_SELECTOR, 'section[aria-labelledby="changes-heading"] .note').text
        self.assertTrue(wait_for(lambda: '已恢复' in said(), 20), said())
        self.assertIn('话筒音量', said())
        self.assertNotIn('卡拉OK', said())
        self.assertEqual(json.loads(self.call('GET', '/units'))['units'][0]['live']['MIC volume'], 11)
        # The same moment again: nothing differs now.
        moment.find_element(By.CSS_SELECTOR, 'button').click()
        wait_for(lambda: admin.find_element(By.CSS_SELECTOR, 'dialog[open]'), 5).find_element(By.CSS_SELECTOR, '.primary').click()
        self.assertTrue(wait_for(lambda: said() == '没有不同之处，未发送任何设置', 20), said())
        # The overview counts each room's changes since the last digest.
        admin.find_element(By.ID, 'home').click()
        self.assertTrue(wait_for(lambda: '上次摘要以来更改' in admin.find_element(By.CSS_SELECTOR, '.card').text, 5))


if __name__ == '__main__':
    unittest.main()
