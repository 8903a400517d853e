#!/usr/bin/python3
"""The admin's usage report in a real browser (headless chromium) on a phone's screen, over a
week of evenings written into the service's history."""

import datetime
import os
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.request

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from pagetools import Sim, chromium, die_with_parent, free_port, wait_for

QUORIND = sys.argv.pop(1)
QUORIN_SIM = sys.argv.pop(1)
SHOTS = sys.argv.pop(1)
AXE = sys.argv.pop(1)

# Each room's evening, one a day for the week up to yesterday: when it opened and how long it ran.
# The report shows the last six of them, and today.
EVENINGS = {'room1': [(19, 3.5), (20, 2), (18, 5), (21, 1.5), (19, 4), (20, 3), (19, 2.5)],
            'room2': [(20, 1), (19, 2), (20, 2.5), (18, 3), (20, 1.5), (21, 2), (19, 1)]}


def write_evenings(history):
    """Sessions and a cap's change for each evening of the week, at the venue's local times."""
    today = datetime.date.today()
    with sqlite3.connect(history, timeout=10) as db:
        for room, evenings in EVENINGS.items():
            for back, (hour, hours) in zip(range(7, 0, -1), evenings):
                day = today - datetime.timedelta(days=back)
                start = datetime.datetime.combine(day, datetime.time(hour)).astimezone()
                end = start + datetime.timedelta(hours=hours)
                for time, event in ((start, 'session-open'), (end, 'session-close')):
                    db.execute('INSERT INTO room_events(t, time, room, event, detail) VALUES(?, ?, ?, ?, ?)',
                               (int(time.timestamp() * 1000), time.isoformat(timespec='milliseconds'), room, event, 'guests'))
                cap = start + datetime.timedelta(minutes=30)
                db.execute('INSERT INTO changes(t, time, room, setting, old, new, actor, kind, cause)'
                           ' VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)',
                           (int(cap.timestamp() * 1000), cap.isoformat(timespec='milliseconds'), room, 'MUS volume',
                            70, 50, 'cap', 'cap', 'night'))


class TestReportPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(AXE) as f:
            cls.axe = f.read()
        cls.dir = tempfile.TemporaryDirectory()
        d = cls.dir.name
        cls.sims = [Sim(QUORIN_SIM, os.path.join(d, 'unit%d' % i)) for i in (1, 2)]
        cls.port = free_port()
        config = os.path.join(d, 'quorind.conf')
        with open(config, 'w') as f:
            f.write('[service]\nlisten=127.0.0.1:%d\naccounts=accounts.json\naudit=audit.log\nstate=.\n' % cls.port)
            for i in (1, 2):
                f.write('[room%d]\nport=%s\n' % (i, os.path.join(d, 'unit%d' % i)))
        subprocess.run([QUORIND, '--config', config, 'user', 'add', 'ada', '--role', 'admin'],
                       input='venue-secret\n', text=True, check=True)
        cls.service = subprocess.Popen([QUORIND, '--config', config], preexec_fn=die_with_parent)
        history = os.path.join(d, 'history.sqlite')
        # The service made its history's tables once it answers.
        wait_for(lambda: os.path.exists(history) and cls.answers(), 10)
        write_evenings(history)
        cls.browser = chromium(360, 740, 'zh-CN', d)

    @classmethod
    def answers(cls):
        try:
            return urllib.request.urlopen('http://127.0.0.1:%d/' % cls.port, timeout=2).status == 200
        except OSError:
            return False

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.service.send_signal(signal.SIGTERM)
        cls.service.wait(15)
        for sim in cls.sims:
            sim.stop()
        cls.dir.cleanup()

    def test_chart_and_table_on_a_phone(self):
        b = self.browser
        b.get('http://127.0.0.1:%d/' % self.port)
        wait_for(lambda: b.find_elements(By.ID, 'user'), 10)
        b.find_element(By.ID, 'user').send_keys('ada')
        b.find_element(By.ID, 'password').send_keys('venue-secret', Keys.ENTER)
        wait_for(lambda: b.find_elements(By.CSS_SELECTOR, 'a[href="#/report"]'), 10)[0].click()
        self.assertTrue(wait_for(lambda: len(b.find_elements(By.CSS_SELECTOR, 'svg.chart')) == 2, 10))

        # A bar a day, the longest evening the tallest; each figure in the table.
        bars = b.find_elements(By.CSS_SELECTOR, 'svg.chart')[0].find_elements(By.CSS_SELECTOR, 'rect.bar')
        self.assertEqual(len(bars), 7)
        heights = [float(bar.get_attribute('height')) for bar in bars]
        self.assertEqual(heights.index(max(heights)), 1)
        self.assertEqual(heights[6], 0)
        first = b.find_elements(By.CSS_SELECTOR, 'table.report')[0]
        self.assertIn('使用小时', first.text)
        cells = [cell.text for cell in first.find_elements(By.CSS_SELECTOR, 'tbody tr')[1].find_elements(By.TAG_NAME, 'td')]
        self.assertEqual(cells[:4], ['5', '1', '0', '1'])
        self.assertEqual(cells[-1], '1 (限制 1)')
        self.assertLessEqual(b.execute_script('return document.documentElement.scrollWidth'), 360)
        b.save_screenshot(os.path.join(SHOTS, 'report-360x740.png'))
        b.execute_script(self.axe)
        found = b.execute_async_script(
            "const done = arguments[arguments.length - 1];"
            "axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa']},"
            " rules: {'target-size': {enabled: true}}}).then(r => done(r.violations.map(v =>"
            " v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', '))));")
        self.assertEqual(found, [])

        # In English the same days, worded again.
        b.find_element(By.CSS_SELECTOR, '#language button').click()
        # Drawn anew: the tables come once the report is read again.
        self.assertTrue(wait_for(lambda: any('Hours in use' in table.text
                                             for table in b.find_elements(By.CSS_SELECTOR, 'table.report')), 10))
        self.assertEqual(len(b.find_elements(By.CSS_SELECTOR, 'svg.chart rect.bar')), 14)


if __name__ == '__main__':
    unittest.main()
