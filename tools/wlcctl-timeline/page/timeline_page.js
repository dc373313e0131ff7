// SPDX-FileCopyrightText: the libwlcproto_aidl-default authors
// SPDX-License-Identifier: Apache-2.0

// Draws the sessions embedded in the page (element #session-data): per
// session a request list and, beside it, an SVG timeline with one row per
// request. Each row has two lanes: the pacing sleep (from the request's
// wpc_ready read to the start of its exchange) on a scale of its own, then
// the exchange with its done-flag waits on a common millisecond scale from
// the exchange's start, so that a 250 ms sleep does not hide 5 ms waits. A
// click on a request shows its steps. A session of many requests is drawn a
// page at a time. Runs offline: it fetches nothing.
(function () {
  'use strict';

  var SVG_NS = 'http://www.w3.org/2000/svg';  // a namespace name, not a fetch
  var ROW = 28;
  var AXIS = 38;  // the head: the lanes' labels, the tick labels below them
  var LEFT = 12;
  var RIGHT = 84;
  var PAGE = 500;  // requests drawn at a time
  var PACING = 120;  // the pacing lane's width, when any request slept
  var BREAK = 18;   // between the lanes: the axis is broken there
  var TICK = 72;    // the least room for one tick label ("1000.0 ms")
  var MIN_LANE = 160;  // the narrowest exchange lane

  function element(name, attributes, parent, text) {
    var node = document.createElement(name);
    Object.keys(attributes).forEach(function (key) { node.setAttribute(key, attributes[key]); });
    if (text !== undefined) node.textContent = text;
    if (parent) parent.appendChild(node);
    return node;
  }

  function svgElement(name, attributes, parent, tooltip) {
    var node = document.createElementNS(SVG_NS, name);
    Object.keys(attributes).forEach(function (key) { node.setAttribute(key, attributes[key]); });
    if (tooltip) {
      var title = document.createElementNS(SVG_NS, 'title');
      title.textContent = tooltip;
      node.appendChild(title);
    }
    parent.appendChild(node);
    return node;
  }

  // Durations as the text view writes them: milliseconds, one decimal.
  // Wait, pacing and gap texts come from the tool itself, already so.
  function ms(value) {
    if (value === null || value === undefined) return '';
    return value.toFixed(1) + ' ms';
  }

  // A tick step of 1, 2 or 5 times a power of ten giving at most about
  // `count` ticks.
  function tickStep(span, count) {
    var raw = span / count;
    var power = Math.pow(10, Math.floor(Math.log10(raw)));
    var step = power;
    [2, 5, 10].forEach(function (factor) { if (raw > step) step = power * factor; });
    return step;
  }

  // The wait's own text without its flag: "5.3 ms", "200.6 ms timed out".
  function waitText(request, flag) {
    var wait = request.waits.filter(function (w) { return w.flag === flag; })[0];
    return wait ? wait.text.slice(flag.length + 1) : '';
  }

  function markShape(mark, x, y, group) {
    var what = mark.what;
    if (what.indexOf('wake') === 0) {
      svgElement('path', { d: 'M' + x + ' ' + (y + 3) + 'l-3 -5h6z', class: 'mark-wake' }, group,
                 what + ' at ' + ms(mark.atMs));
    } else if (what.indexOf('replay diverged') === 0) {
      svgElement('path', { d: 'M' + x + ' ' + (y - 10) + 'v20', class: 'mark-divergence' }, group,
                 what + ' at ' + ms(mark.atMs));
    } else if (what === 'channel reset' || what === 'reset requested') {
      svgElement('path', { d: 'M' + x + ' ' + (y - 6) + 'l5 6l-5 6l-5 -6z', class: 'mark-reset' }, group,
                 what + ' at ' + ms(mark.atMs));
    } else {
      svgElement('path', { d: 'M' + (x - 4) + ' ' + (y - 4) + 'l8 8m0 -8l-8 8', class: 'mark-refused' }, group,
                 what + ' at ' + ms(mark.atMs));
    }
  }

  function showDetails(panel, request) {
    panel.textContent = '';
    element('h3', {}, panel, 'request ' + request.number + ': ' + request.title);
    element('p', { class: request.failed ? 'failed' : 'ok' }, panel, request.summary);
    if (request.afterDivergence) {
      element('p', { class: 'after-divergence' }, panel,
              'after divergence: the simulator\'s pad model answered this request, not the recording' +
              (request.divergence ? ' (diverged at ' + request.divergence + ')' : ''));
    }
    if (request.sentFrame) element('p', {}, panel, 'sent: ' + request.sentFrame);
    if (request.answerFrame) element('p', {}, panel, 'answer: ' + request.answerFrame);
    element('pre', {}, panel, request.steps.join('\n'));
  }

  function drawSession(session, sessionIndex, parent) {
    var section = element('section', { class: 'session' }, parent);
    var requests = session.requests;
    element('h2', {}, section, session.name + ' (' + session.capture + ', ' + requests.length +
            (requests.length === 1 ? ' request, ' : ' requests, ') + ms(session.lengthMs) + ')');
    if (requests.length === 0) {
      element('p', {}, section, 'No request in this capture.');
      return { requests: requests, reveal: function () {} };
    }
    // A long capture is drawn a page of requests at a time: the browser
    // holds the rows on screen, not one per request of the capture.
    var pages = Math.ceil(requests.length / PAGE);
    var pager = pages > 1 ? element('p', { class: 'pager' }, section) : null;
    var layout = element('div', { class: 'layout' }, section);
    var table = element('table', { class: 'request-list' }, layout);
    var head = element('tr', {}, element('thead', {}, table));
    ['#', 'at', 'pacing', 'request', 'result', 'txdone', 'rxdone', 'gap before'].forEach(function (name) {
      element('th', {}, head, name);
    });
    var body = element('tbody', {}, table);

    function listRow(request) {
      var tr = element('tr', { id: rowId(sessionIndex, request.number),
                               class: 'request' + (request.failed ? ' failed' : '') +
                                      (request.afterDivergence ? ' after-divergence' : '') }, body);
      [String(request.number), ms(request.startMs), request.pacingText, request.title,
       request.result + (request.afterDivergence ? ' (after divergence)' : ''),
       waitText(request, 'txdone'), waitText(request, 'rxdone'),
       request.gapText].forEach(function (text, column) {
        // A cell too long for its column is cut short: its whole text is
        // its tooltip (the result's is the request's summary).
        var attributes = column === 4 ? { class: 'result', title: request.summary } : { title: text };
        // A short gap after a failed request is legal: say so where it shows.
        if (column === 7 && request.gapNote) {
          attributes = { class: 'gap after-failure', title: request.gapNote };
          text += ' after a failure';
        }
        element('td', attributes, tr, text);
      });
      return tr;
    }

    // The list first: the timeline takes the width it leaves.
    var first = requests.slice(0, PAGE).map(listRow);

    // The exchange lane: one scale for all rows, from each exchange's start.
    // An exchange far longer than the others (a timed-out wait) would
    // squeeze them to nothing: the scale stops at six times the median (the
    // axis runs to a whole tick past that), longer bars are broken at the
    // edge and their label says how long they were.
    var lengths = requests.map(function (r) { return r.endMs - r.exchangeStartMs; })
      .sort(function (a, b) { return a - b; });
    var median = lengths[Math.floor(lengths.length / 2)];
    var longest = Math.max(1, Math.min(lengths[lengths.length - 1], 6 * median));
    // The pacing lane: the sleeps on a scale of their own, up to the longest.
    var longestPacing = requests.reduce(function (most, r) { return Math.max(most, r.pacingMs); }, 0);
    var pacingWidth = longestPacing > 0 ? PACING : 0;
    var start = LEFT + (pacingWidth ? pacingWidth + BREAK : 0);
    // The timeline takes the room the list leaves in the window, so that
    // the page does not scroll sideways.
    var width = Math.max(start + MIN_LANE + RIGHT, layout.clientWidth - table.offsetWidth - 24);
    // As many ticks as their labels have room for.
    var step = tickStep(longest, Math.max(1, Math.floor((width - start - RIGHT) / TICK)));
    var span = Math.ceil(longest / step - 1e-9) * step;
    var scale = (width - start - RIGHT) / span;
    function at(offsetMs) { return start + Math.min(span, Math.max(0, offsetMs)) * scale; }
    function pacingAt(beforeMs) {
      return start - (pacingWidth ? BREAK + Math.min(1, beforeMs / longestPacing) * pacingWidth : 0);
    }
    var svg = svgElement('svg', { class: 'timeline', width: width }, layout);
    var axis = svgElement('g', {}, svg);
    var lanes = svgElement('g', {}, svg);

    var panel = element('div', { class: 'details' }, section);
    var rows = [];  // the rows of the page shown, with the index of their request
    var selected = 0;
    function select(index) {
      selected = index;
      rows.forEach(function (row) {
        row.tr.classList.toggle('selected', row.index === index);
        row.g.classList.toggle('selected', row.index === index);
      });
      showDetails(panel, requests[index]);
    }

    function timelineRow(request, index, y) {
      var g = svgElement('g', { class: 'request-row' + (request.failed ? ' failed' : ''),
                                'data-request': request.number }, lanes);
      var origin = request.exchangeStartMs;
      var middle = y + ROW / 2;
      svgElement('rect', { x: 0, y: y, width: width, height: ROW, class: 'row-band' }, g);
      if (request.afterDivergence) {
        svgElement('rect', { x: 0, y: y + 2, width: 4, height: ROW - 4, class: 'divergence-band' }, g,
                   'after divergence');
      }
      if (request.pacingMs > 0) {
        var px = pacingAt(request.pacingMs);
        svgElement('rect', { x: px, y: middle - 5, height: 10, class: 'pacing-bar',
                             width: Math.max(2, pacingAt(0) - px) }, g,
                   'pacing sleep ' + request.pacingText + ' after the wpc_ready read');
      }
      var length = request.endMs - origin;
      svgElement('rect', { x: start, y: middle - 3, height: 6, class: 'request-bar',
                           width: Math.max(2, at(length) - start) }, g, request.summary);
      request.waits.forEach(function (wait) {
        var cls = wait.outcome === 'done' ? 'wait-' + wait.flag : 'wait-' + wait.outcome.replace(' ', '-');
        var x = at(wait.startMs - origin);
        svgElement('rect', { x: x, y: middle - 8, height: 16,
                             width: Math.max(2, at(wait.endMs - origin) - x), class: cls }, g,
                   wait.text + ', ' + wait.wakes + (wait.wakes === 1 ? ' wake' : ' wakes'));
      });
      request.marks.forEach(function (mark) {
        var offset = mark.atMs - origin;
        markShape(mark, offset < 0 ? pacingAt(-offset) : at(offset), middle, g);
      });
      if (length > span) {
        var ex = at(span);
        svgElement('path', { d: 'M' + (ex - 5) + ' ' + (middle + 9) + 'l4 -18m3 18l4 -18',
                             class: 'bar-break' }, g);
      }
      var end = svgElement('text', { x: at(length) + 8, y: middle + 4, class: 'row-label' }, g);
      end.textContent = (length > span ? '\u2192 ' : '') + ms(length);
      return g;
    }

    function showPage(page, trs) {
      var from = page * PAGE;
      var shown = requests.slice(from, from + PAGE);
      if (!trs) {
        body.textContent = '';
        trs = shown.map(listRow);
      }
      lanes.textContent = '';
      axis.textContent = '';
      var height = AXIS + ROW * shown.length;
      svg.setAttribute('height', height);
      svg.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
      for (var t = 0; t <= span + step / 2; t += step) {
        var x = at(t);
        svgElement('line', { x1: x, x2: x, y1: AXIS - 6, y2: height, class: 'tick' }, axis);
        var label = svgElement('text', { x: x, y: AXIS - 10, class: t === 0 ? 'tick-label first' : 'tick-label' }, axis);
        label.textContent = t === 0 ? '0' : ms(t);
      }
      var exchangeLabel = svgElement('text', { x: start, y: AXIS - 24, class: 'tick-label first' }, axis);
      exchangeLabel.textContent = 'exchange, from its start';
      if (pacingWidth) {
        // Above the exchange's tick labels: the lane is narrower than its text.
        // Short enough for its lane: the exchange's label begins after it.
        var pacingLabel = svgElement('text', { x: LEFT, y: AXIS - 24, class: 'tick-label first' }, axis);
        pacingLabel.textContent = 'pacing \u2264 ' + ms(longestPacing);
        // The break between the lanes' scales.
        var bx = start - BREAK / 2;
        svgElement('path', { d: 'M' + (bx - 4) + ' ' + (AXIS - 2) + 'l4 -8m2 8l4 -8', class: 'axis-break' }, axis);
      }
      rows = shown.map(function (request, i) {
        var index = from + i;
        var row = { tr: trs[i], g: timelineRow(request, index, AXIS + ROW * i), index: index };
        row.tr.addEventListener('click', function () { select(index); });
        row.g.addEventListener('click', function () { select(index); });
        return row;
      });
      if (pager) drawPager(page);
      select(selected >= from && selected < from + shown.length ? selected : from);
    }

    function drawPager(page) {
      pager.textContent = '';
      var from = page * PAGE;
      var button = function (text, target) {
        var b = element('button', { type: 'button' }, pager, text);
        b.disabled = target < 0 || target >= pages;
        b.addEventListener('click', function () { showPage(target); });
      };
      button('\u25c0 previous', page - 1);
      element('span', {}, pager, ' requests ' + (from + 1) + '\u2013' +
              Math.min(requests.length, from + PAGE) + ' of ' + requests.length + ' ');
      button('next \u25b6', page + 1);
    }

    showPage(0, first);

    // Shows request `index` (0-based) selected, on its page, in view.
    function reveal(index) {
      var page = Math.floor(index / PAGE);
      if (index < rows[0].index || index > rows[rows.length - 1].index) {
        selected = index;
        showPage(page);
      }
      select(index);
      document.getElementById(rowId(sessionIndex, requests[index].number)).scrollIntoView({ block: 'center' });
    }

    var legend = element('p', { class: 'legend' }, section);
    [['pacing-bar', 'pacing sleep'], ['request-bar', 'exchange'], ['wait-txdone', 'txdone wait'],
     ['wait-rxdone', 'rxdone wait'], ['wait-timed-out', 'timed out'], ['mark-wake-key', 'wake'],
     ['mark-reset-key', 'channel reset'], ['mark-refused-key', 'refused write'],
     ['divergence-band', 'after divergence (replay: the pad model answers)']]
      .forEach(function (entry) {
        element('span', { class: 'key ' + entry[0] }, legend);
        element('span', {}, legend, entry[1]);
      });
    element('p', { class: 'legend definitions' }, section,
            'at: when the request began, at its wpc_ready read; the library checks readiness ' +
            'before its pacing sleep, so that read comes first. pacing: the sleep from there to ' +
            'the start of the exchange (the discard read of rxdata). gap before: from the end of ' +
            'the previous request to the start of the exchange, so at + pacing = the previous ' +
            'end + gap before. A gap under 250 ms "after a failure" is legal: a failed request ' +
            'does not move the pacing deadline. Waits, pacing and gaps are shown in ms with one ' +
            'decimal, as in the text view.');
    return { requests: requests, reveal: reveal };
  }

  function rowId(sessionIndex, number) { return 'session-' + (sessionIndex + 1) + '-request-' + number; }

  var data = JSON.parse(document.getElementById('session-data').textContent);
  var main = document.getElementById('sessions');
  var drawn = data.sessions.map(function (session, i) { return drawSession(session, i, main); });

  // The header: what was drawn, and how many requests failed and how many
  // divergences there were, each with a link to the first.
  var total = 0;
  var firstFailed = null;
  var firstDivergence = null;
  var failed = 0;
  var divergences = 0;
  drawn.forEach(function (session, s) {
    total += session.requests.length;
    session.requests.forEach(function (request, i) {
      if (request.failed) {
        failed += 1;
        if (!firstFailed) firstFailed = { session: s, index: i, number: request.number };
      }
      request.marks.forEach(function (mark) {
        if (mark.what.indexOf('replay diverged') !== 0) return;
        divergences += 1;
        if (!firstDivergence) firstDivergence = { session: s, index: i, number: request.number };
      });
    });
  });
  var status = document.getElementById('status');
  status.textContent = 'drew ' + total + (total === 1 ? ' request' : ' requests') + ' in ' +
    data.sessions.length + (data.sessions.length === 1 ? ' session' : ' sessions') + ': ';
  function count(n, one, many, first, id) {
    var text = n + (n === 1 ? one : many);
    if (!first) {
      element('span', { id: id }, status, text);
      return;
    }
    var link = element('a', { id: id, href: '#' + rowId(first.session, first.number) }, status,
                       text + ' (first: request ' + first.number +
                       (data.sessions.length > 1 ? ' of ' + data.sessions[first.session].name : '') + ')');
    link.addEventListener('click', function (e) {
      e.preventDefault();
      drawn[first.session].reveal(first.index);
    });
  }
  count(failed, ' failed request', ' failed requests', firstFailed, 'failed-count');
  status.appendChild(document.createTextNode(', '));
  count(divergences, ' divergence', ' divergences', firstDivergence, 'divergence-count');
  status.appendChild(document.createTextNode(
    '. Click a request for its steps; hover over the timeline for details.'));
  performance.mark('wlc-drawn');
  if (document.body.dataset.status !== 'error') document.body.dataset.status = 'drawn';
})();
