'use strict';
// Bytes held in memory answered the way a file server answers a file: the length up front,
// "Accept-Ranges: bytes", one asked range as 206 with its Content-Range, a range past the end
// as 416, and HEAD with the headers alone. Media players read a file's header, then ask for
// the rest by range; a server that answers every range with the whole file from its start
// feeds them the header again where they expect the samples.

function sendBytes(req, res, bytes, contentType) {
  const total = bytes.length;
  res.set('Content-Type', contentType);
  res.set('Accept-Ranges', 'bytes');
  const asked = req.headers.range === undefined ? null : req.range(total, { combine: true });
  if (asked === -1) {
    // Unsatisfiable: nothing of the file lies in the range.
    res.status(416).set('Content-Range', `bytes */${total}`).end();
    return;
  }
  // No range, a malformed one (-2) or several at once: the whole file, as a server may.
  if (!Array.isArray(asked) || asked.type !== 'bytes' || asked.length !== 1) {
    res.status(200).set('Content-Length', String(total)).end(bytes);
    return;
  }
  const { start, end } = asked[0];
  res.status(206);
  res.set('Content-Range', `bytes ${start}-${end}/${total}`);
  res.set('Content-Length', String(end - start + 1));
  res.end(bytes.subarray(start, end + 1));
}

module.exports = { sendBytes };
