#!/usr/bin/python3
# Reads the accessible tree of the real window through AT-SPI, as a screen reader does,
# and drives the register panel through it: the duty box and the frequency box take the
# focus, and the slider is set as a reader sets it; then a table is made and 谐波分析,
# 输出仿真 and 频率设计 opened, whose dialogs are the last three steps' trees. After each step it prints one line of
# JSON: the step's name, every node of the window (role, name, description, the name of
# its parent, its states, its text and its value where it has them; for a box a reader may
# not edit, what reading, moving the caret and selecting in it gave) and the name and
# description changes a reader was told of during the step. tst_atspi checks them.
#
# Run inside a private D-Bus session on an X server: the program's path is the argument.
import json
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

# The name and description changes a reader is told of, as "role property", since the last
# report.
events = []


def heard(event):
    try:
        events.append('%s %s' % (event.source.getRoleName(), event.type.split(':')[-1]))
    except Exception:  # a node gone meanwhile
        pass


# A loaded machine (the test suite runs many programs at once, on two cores in CI) answers
# slowly over the bus: every wait for something to happen may take this many times its
# usual length, and ends as soon as it has happened.
SLACK = 6


def pause(seconds):
    # The bus's events of the last changes, taken in; nothing to wait for.
    wait_for(lambda: False, seconds, 1)


def wait_for(predicate, seconds=5.0, slack=SLACK):
    end = time.monotonic() + seconds * slack
    context = GLib.MainContext.default()
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        if settles(predicate):
            return True
        time.sleep(0.05)
    return settles(predicate)


def settles(predicate):
    # A node that goes while it is read (a dialog's results replacing "计算中…") is no
    # answer yet: asked again, the tree has settled.
    try:
        return predicate()
    except GLib.GError:
        return False


def find_app():
    found = []

    def look():
        desktop = pyatspi.Registry.getDesktop(0)
        found[:] = [a for a in desktop if a is not None and a.name == 'vantrel' and a.childCount > 0]
        return bool(found)

    if not wait_for(look, 20):
        sys.exit('the program did not appear on the accessibility bus')
    return found[0]


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def nodes(root):
    out = []

    def walk(node, parent):
        out.append({
            'role': node.getRoleName(),
            'name': node.name,
            'description': node.description,
            'parent': parent,
            'text': text_of(node) if node.getRoleName() == 'text' else None,
            'value': value_of(node),
            'states': sorted(pyatspi.stateToString(state) for state in node.getState().getStates()),
            'node': node,
        })
        for child in node:
            if child is not None:
                walk(child, node.name)

    # The tree may change under the walk (a worker's results come in): a node gone while
    # it is read starts the walk again, once the bus has passed the change on.
    for attempt in range(50):
        out.clear()
        try:
            walk(root, '')
            return out
        except GLib.GError:
            if attempt == 49:
                raise
            pause(0.1)
    return out


def one(window, role, name):
    matches = [n['node'] for n in nodes(window) if n['role'] == role and n['name'] == name]
    if len(matches) != 1:
        sys.exit('%d nodes %s "%s"' % (len(matches), role, name))
    return matches[0]


def press(node):
    node.queryAction().doAction(0)


def slider(window):
    return [n for n in nodes(window) if n['role'] == 'slider'][0]


def settled(window, box_name):
    # What a reader is told once the window has handled the step: the slider names the
    # register whose box it edits with that box's text.
    def check():
        s = slider(window)
        box = [n for n in nodes(window) if n['role'] == 'text' and n['name'] == box_name]
        return bool(box) and s['name'] == box_name + ' ' + (box[0]['text'] or '')
    wait_for(check)


def read_as_reader(node):
    # What a reader does in a box it is not to edit: reads the text, moves the caret and
    # selects a part to copy, and tries to type into it; the box is to keep its text.
    text = node.queryText()
    count = text.characterCount
    seen = {'whole': text.getText(0, count)}
    if count >= 3:
        text.setCaretOffset(2)
        wait_for(lambda: text.caretOffset == 2, 1)
        seen['caret'] = text.caretOffset
        text.addSelection(1, 3)
        wait_for(lambda: text.getNSelections() == 1, 1)
        seen['selection'] = list(text.getSelection(0)) if text.getNSelections() == 1 else []
        seen['selected'] = text.getText(1, 3)
        text.removeSelection(0)
        text.setCaretOffset(0)
        wait_for(lambda: text.getNSelections() == 0, 1)
    # A reader's insertion (an on-screen keyboard's, a dictation's) must not reach it.
    try:
        node.queryEditableText().insertText(0, 'X', 1)
        pause(0.2)
    except NotImplementedError:
        pass
    seen['after'] = text.getText(0, text.characterCount)
    return seen


def report(step, window):
    time.sleep(0.2)
    pause(0.3)  # the events of the step's last changes
    for attempt in range(20):
        found = nodes(window)
        try:
            for n in found:
                # Every box a reader may not type into is read as a reader reads it.
                if n['role'] == 'text' and ('read only' in n['states'] or 'editable' not in n['states']):
                    n['read'] = read_as_reader(n['node'])
            break
        except GLib.GError:  # a box gone meanwhile: the step's tree is read again
            if attempt == 19:
                raise
            pause(0.1)
    print(json.dumps({'step': step, 'nodes': [{k: v for k, v in n.items() if k != 'node'} for n in found],
                      'events': sorted(set(events))}, ensure_ascii=False), flush=True)
    events.clear()


def main():
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1', QT_QPA_PLATFORM='xcb')
    pyatspi.Registry.registerEventListener(heard, 'object:property-change:accessible-name',
                                           'object:property-change:accessible-description')
    program = subprocess.Popen([sys.argv[1]], env=env)
    try:
        window = [c for c in find_app() if c is not None and c.getRoleName() == 'frame'][0]
        frequency, duty = '频率寄存器(ATRHL)', '占空比寄存器(DCRHL)'
        settled(window, frequency)
        report('start', window)

        one(window, 'text', duty).queryComponent().grabFocus()
        settled(window, duty)
        report('duty box', window)

        slider(window)['node'].queryValue().currentValue = 3000
        wait_for(lambda: slider(window)['value'] != 3000 and slider(window)['value'] is not None)
        settled(window, duty)
        report('duty 3000', window)

        one(window, 'text', frequency).queryComponent().grabFocus()
        settled(window, frequency)
        report('frequency box', window)

        slider(window)['node'].queryValue().currentValue = 1000
        settled(window, frequency)
        report('frequency 1000', window)

        # A table for the analysis: duty 800 over ATRHL 3E8 passes the check without a
        # message (a message box would wait for an answer).
        one(window, 'text', duty).queryComponent().grabFocus()
        settled(window, duty)
        press(one(window, 'radio button', '半波'))
        press(one(window, 'push button', '检验数据合理性'))
        generate = one(window, 'push button', '生成数据')
        wait_for(lambda: generate.getState().contains(pyatspi.STATE_ENABLED))
        press(generate)
        wait_for(lambda: not generate.getState().contains(pyatspi.STATE_ENABLED))
        press(one(window, 'menu item', '谐波分析...'))
        dialogs = []

        def dialog_shown():
            dialogs[:] = [c for c in find_app() if c is not None and c.name == '谐波分析']
            images = [n for n in nodes(dialogs[0]) if n['role'] == 'image'] if dialogs else []
            # The sweep comes from a worker: until it is in, its picture says 计算中….
            return bool(images) and all(n['description'] not in ('', '没有数据', '计算中…') for n in images)
        wait_for(dialog_shown, 10)
        report('analysis', dialogs[0] if dialogs else window)

        # The other two dialogs of 分析, each the tree of its step once its results show.
        for step, item, title, described in (('simulation', '输出仿真...', '输出仿真', '仿真结果'),
                                              ('design', '频率设计...', '频率设计', '搜索结果')):
            press(one(window, 'menu item', item))
            shown = []

            def results_shown():
                shown[:] = [c for c in find_app() if c is not None and c.name == title]
                return bool(shown) and any(n['description'] == described and n['name'] for n in nodes(shown[0]))
            wait_for(results_shown, 10)
            report(step, shown[0] if shown else window)
    finally:
        program.terminate()
        program.wait(10)


main()
