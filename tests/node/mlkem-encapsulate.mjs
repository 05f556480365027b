// Reads an ML-KEM-768 encapsulation key (hex) and a 32-byte message (hex)
// on stdin; prints the ciphertext and shared secret in hex.
import { ml_kem768 } from '@noble/post-quantum/ml-kem';
import { readFileSync } from 'node:fs';

const [ek, m] = readFileSync(0, 'utf8').trim().split(/\s+/).map((h) => Buffer.from(h, 'hex'));
const { cipherText, sharedSecret } = ml_kem768.encapsulate(ek, m);
console.log(Buffer.from(cipherText).toString('hex'), Buffer.from(sharedSecret).toString('hex'));
