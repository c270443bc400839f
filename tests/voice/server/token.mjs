// Prints a LiveKit access token: node token.mjs IDENTITY ROOM [KEY SECRET]
import { AccessToken } from 'livekit-server-sdk';

const [identity, room, key = 'devkey', secret = 'devsecret'] = process.argv.slice(2);
const token = new AccessToken(key, secret, { identity, ttl: '2h' });
token.addGrant({ roomJoin: true, room, canPublish: true, canSubscribe: true });
console.log(await token.toJwt());
