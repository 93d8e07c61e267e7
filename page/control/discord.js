// Launch token for /native/discord; the bootstrap puts the real one here.
export const discordToken = "__LUMARET_TOKEN__";
