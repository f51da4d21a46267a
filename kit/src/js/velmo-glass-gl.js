/* velmo 1.5.0 — glass-gl: an optional WebGL light layer behind glass stages
   (a slow caustic shimmer). Glass.gl(true) turns it on only where WebGL
   works; the root's data-glass-gl is "on" while it runs. */
(function () {
  'use strict';
  var V = window.Velmo;
  if (!V || !V.define) return;
  var G = (V.glass = V.glass || {});
  var layers = new Set();
  var supported = null;

  var VERT = 'attribute vec2 p;void main(){gl_Position=vec4(p,0.,1.);}';
  var FRAG = [
    'precision mediump float;uniform vec2 r;uniform float t;uniform float k;uniform vec3 a;',
    'void main(){vec2 u=gl_FragCoord.xy/r;float w=sin(u.x*9.+t*.7)+sin(u.y*7.-t*.5)+sin((u.x+u.y)*6.+t*.3);',
    'float c=pow(.5+.5*sin(w*1.6),6.)*(.35+.3*k);',
    'vec3 col=mix(vec3(.6,.8,1.),a,u.x);gl_FragColor=vec4(col*c,c*.55);}'
  ].join('');

  function webglWorks() {
    if (supported !== null) return supported;
    try {
      var c = document.createElement('canvas');
      supported = !!(window.WebGLRenderingContext && (c.getContext('webgl') || c.getContext('experimental-webgl')));
    } catch (e) { supported = false; }
    return supported;
  }

  function accentRgb() {
    var probe = document.createElement('span');
    probe.style.color = 'var(--velmo-accent)';
    probe.style.display = 'none';
    document.body.appendChild(probe);
    var m = /(\d+),\s*(\d+),\s*(\d+)/.exec(getComputedStyle(probe).color) || [0, 123, 224, 173];
    probe.remove();
    return [m[1] / 255, m[2] / 255, m[3] / 255];
  }

  function attach(stage) {
    var canvas = document.createElement('canvas');
    canvas.className = 'velmo-glass-gl-canvas';
    canvas.setAttribute('aria-hidden', 'true');
    var gl = canvas.getContext('webgl', { premultipliedAlpha: false, antialias: false });
    if (!gl) return null;
    function shader(type, src) { var s = gl.createShader(type); gl.shaderSource(s, src); gl.compileShader(s); return s; }
    var prog = gl.createProgram();
    gl.attachShader(prog, shader(gl.VERTEX_SHADER, VERT));
    gl.attachShader(prog, shader(gl.FRAGMENT_SHADER, FRAG));
    gl.linkProgram(prog);
    if (!gl.getProgramParameter(prog, gl.LINK_STATUS)) return null;
    gl.useProgram(prog);
    var buf = gl.createBuffer();
    gl.bindBuffer(gl.ARRAY_BUFFER, buf);
    gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
    var loc = gl.getAttribLocation(prog, 'p');
    gl.enableVertexAttribArray(loc);
    gl.vertexAttribPointer(loc, 2, gl.FLOAT, false, 0, 0);
    var uR = gl.getUniformLocation(prog, 'r'), uT = gl.getUniformLocation(prog, 't'), uK = gl.getUniformLocation(prog, 'k'), uA = gl.getUniformLocation(prog, 'a');
    stage.insertBefore(canvas, stage.firstChild);
    var rgb = accentRgb();
    var still = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    var frame = 0, start = performance.now();
    function draw(now) {
      if (!canvas.isConnected) return;
      var w = Math.max(1, Math.round(stage.clientWidth / 2)), h = Math.max(1, Math.round(stage.clientHeight / 2));
      if (canvas.width !== w || canvas.height !== h) { canvas.width = w; canvas.height = h; gl.viewport(0, 0, w, h); }
      var optics = V.root.getAttribute('data-glass-optics');
      gl.uniform2f(uR, w, h);
      gl.uniform1f(uT, still ? 0 : (now - start) / 1000);
      gl.uniform1f(uK, optics === 'prism' ? 1 : optics === 'lens' ? 0.7 : optics === 'soft' ? 0.3 : 0.5);
      gl.uniform3f(uA, rgb[0], rgb[1], rgb[2]);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      if (!still && !document.hidden) frame = requestAnimationFrame(draw);
      else frame = 0;
    }
    function wake() { if (!frame && !still && !document.hidden) frame = requestAnimationFrame(draw); }
    document.addEventListener('visibilitychange', wake);
    frame = requestAnimationFrame(draw);
    return {
      stop: function () {
        cancelAnimationFrame(frame);
        document.removeEventListener('visibilitychange', wake);
        canvas.remove();
        var lose = gl.getExtension('WEBGL_lose_context');
        if (lose) lose.loseContext();
      },
    };
  }

  function on() { return V.root.getAttribute('data-glass-gl') === 'on'; }
  function attachAll() {
    document.querySelectorAll('.velmo-glass-stage').forEach(function (stage) {
      if (stage.__velmoGl) return;
      var layer = attach(stage);
      if (layer) { stage.__velmoGl = layer; layers.add(stage); }
    });
  }

  G.supportsGl = webglWorks;
  G.gl = function (enable) {
    var want = !!enable && webglWorks();
    V.setRootAttr('data-glass-gl', want ? 'on' : null);
    var saved = V.store.get('glass') || {};
    saved.gl = !!enable;
    V.store.set('glass', saved);
    if (want) attachAll();
    else layers.forEach(function (stage) { stage.__velmoGl.stop(); stage.__velmoGl = null; layers.delete(stage); });
    V.emit(V.root, 'glass-change', G.state ? G.state() : { gl: want });
    return want;
  };

  V.define('.velmo-glass-stage', function (stage) {
    if (on()) {
      var layer = attach(stage);
      if (layer) { stage.__velmoGl = layer; layers.add(stage); }
    }
  });

  var saved = V.store.get('glass');
  if (saved && saved.gl) G.gl(true);
})();
