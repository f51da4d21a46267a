export { PixelAvatar, type PixelAvatarProps } from './PixelAvatar';
export { avatarFeatures, seedHash, headWearFor, type AvatarFeatures } from './avatarFeatures';
