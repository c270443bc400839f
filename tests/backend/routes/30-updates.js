'use strict';
// The update site: GET /updates/version.json is the published manifest. By default it names
// the client's own build, so nothing is offered; tests answer it with /__test/override.

const CURRENT_BUILD = 250;

function rest(app) {
  app.get('/updates/version.json', (req, res) => {
    res.json({
      latestBuild: CURRENT_BUILD,
      version: '0.5.0',
      notes: 'أنت تستخدم أحدث إصدار.',
      url: `http://${req.headers.host}/updates/download`,
      force: false,
    });
  });
  app.get('/updates/download', (req, res) => res.type('text/plain').send('TILMO installer placeholder\n'));
}

module.exports = { rest };
