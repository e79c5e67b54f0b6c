<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Quorvane help</title>
<style>
body { font-family: sans-serif; font-size: 13px; margin: 12px; color: #222; }
h1 { font-size: 16px; margin: 0 0 8px; }
h2 { font-size: 14px; margin: 14px 0 4px; }
p, li { line-height: 1.4; }
ul { padding-left: 18px; margin: 4px 0; }
</style>
</head>
<body>
<h1>Working together with Quorvane</h1>
<p>Book a one-hour slot, say what you will work on, and work through it with the other members who booked the same hour.</p>

<h2>Booking</h2>
<ul>
<li>Pick a date and an hour, type your task and confirm.</li>
<li>The hours that others have booked on that date are listed, so you can join them.</li>
</ul>

<h2>Joining</h2>
<ul>
<li>You are reminded 5 minutes and 1 minute before your slot starts.</li>
<li>Select the session in your list and press Join once it has started.</li>
<li>The session window counts the 50 minutes and shows who is there and what they work on.</li>
</ul>

<h2>Your account</h2>
<p>You start as a guest. Register with a user name, an e-mail address and a password to keep your bookings on another computer, or sign in to an account you already have.</p>
</body>
</html>
